#include "cli/real_backend.h"

#if TAVELIN_HAVE_LIBUSB
#include "usb/libusb/libusb_platform.h"
#endif

namespace tavelin::cli {

#if TAVELIN_HAVE_LIBUSB

std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error) {
    std::string reason;
    std::unique_ptr<usb::UsbPlatform> platform = usb::libusb::CreateLibusbPlatform(reason);
    if (!platform)
        error = "cannot use USB: " + reason + ". Try --simulate to work without hardware.";
    return platform;
}

std::string RealPlatformHint(const usb::UsbPlatform& platform) {
    const std::size_t denied = usb::libusb::PermissionDeniedCount(platform);
    if (denied == 0) return "";
    return std::to_string(denied) +
           " USB device(s) could not be opened for lack of permission: install the udev rule "
           "(see `tavelin-cli udev-rule`) and plug the controllers in again.";
}

#else

std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error) {
    error =
        "this build has no USB backend (it was built without libusb). Install libusb-1.0 "
        "development files and rebuild, or use --simulate.";
    return nullptr;
}

std::string RealPlatformHint(const usb::UsbPlatform&) {
    return "";
}

#endif

}  // namespace tavelin::cli
