// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/libusb_platform.h"

#include <libusb.h>

#include "usb/interface_classes.h"
#include "usb/libusb/libusb_backend.h"

namespace tavelin::usb::libusb {

std::unique_ptr<UsbPlatform> CreateLibusbPlatform(std::string& error) {
    libusb_context* context = nullptr;
    if (const int result = libusb_init(&context); result != LIBUSB_SUCCESS) {
        error = std::string("libusb cannot be initialised: ") + libusb_strerror(result);
        return nullptr;
    }
    return std::make_unique<LibusbBackend>(context);
}

bool SeesUsbBus(const UsbPlatform& platform) {
    const auto* backend = dynamic_cast<const LibusbBackend*>(&platform);
    return backend == nullptr || backend->SeesAnyDevice();
}

std::size_t PermissionDeniedCount(const UsbPlatform& platform) {
    const auto* report = dynamic_cast<const PermissionReport*>(&platform);
    return report != nullptr ? report->PermissionDeniedCount() : 0;
}

std::vector<UsbId> VisibleControllerIds(UsbPlatform& platform) {
    auto* backend = dynamic_cast<LibusbBackend*>(&platform);
    if (backend == nullptr) return {};
    const Guid classes[] = {AppInterfaceClass, BLInterfaceClass};
    return backend->ControllerIds(classes);
}

}  // namespace tavelin::usb::libusb
