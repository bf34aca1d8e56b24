// SPDX-License-Identifier: Apache-2.0
#include "cli/real_backend.h"

#include "app/permission_hint.h"

#if TAVELIN_HAVE_LIBUSB
#include "usb/libusb/libusb_platform.h"
#endif

namespace tavelin::cli {

#if TAVELIN_HAVE_LIBUSB

std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error, bool requireUsbBus) {
    std::string reason;
    std::unique_ptr<usb::UsbPlatform> platform = usb::libusb::CreateLibusbPlatform(reason);
    if (!platform) {
        error = "cannot use USB: " + reason + ". See docs/linux.md, or try --simulate.";
    } else if (requireUsbBus && !usb::libusb::SeesUsbBus(*platform)) {
        error = UsbUnreachableText();
        platform.reset();
    }
    return platform;
}

std::string RealPlatformHint(const usb::UsbPlatform& platform) {
    return PermissionHintText(usb::libusb::PermissionDeniedCount(platform));
}

#else

std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error, bool) {
    error =
        "this build has no USB backend (it was built without libusb). Install libusb-1.0 "
        "development files and rebuild, or use --simulate.";
    return nullptr;
}

std::string RealPlatformHint(const usb::UsbPlatform&) {
    return "";
}

#endif

std::unique_ptr<DiagSink> PlatformDebugChannel(std::unique_ptr<DiagSink> shown) {
    return shown;
}

}  // namespace tavelin::cli
