// SPDX-License-Identifier: Apache-2.0
#include "app/permission_hint.h"
#include "backend/real_backend.h"

#if TAVELIN_HAVE_LIBUSB
#include "usb/libusb/libusb_platform.h"
#endif

namespace tavelin::backend {

#if TAVELIN_HAVE_LIBUSB

std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error, bool requireUsbBus,
                                                     Audience audience) {
    std::string reason;
    std::unique_ptr<usb::UsbPlatform> platform = usb::libusb::CreateLibusbPlatform(reason);
    if (!platform) {
        error = UsbUnavailableText(reason, audience);
    } else if (requireUsbBus && !usb::libusb::SeesUsbBus(*platform)) {
        error = UsbUnreachableText(audience);
        platform.reset();
    }
    return platform;
}

void AddRealPlatformQuestions(Backend& backend, Audience audience) {
    const usb::UsbPlatform& platform = *backend.platform;
    backend.permissionDenied = [&platform] { return usb::libusb::PermissionDeniedCount(platform); };
    backend.usbUnreachable = [&platform, audience] {
        return usb::libusb::SeesUsbBus(platform) ? std::string() : UsbUnreachableText(audience);
    };
}

#else

std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error, bool, Audience) {
    error =
        "this build has no USB backend (it was built without libusb). Install the libusb-1.0 "
        "development files and rebuild, or try --simulate.";
    return nullptr;
}

void AddRealPlatformQuestions(Backend&, Audience) {}

#endif

}  // namespace tavelin::backend
