// SPDX-License-Identifier: Apache-2.0
#include "app/permission_hint.h"
#include "gui/gui_backend.h"
#if TAVELIN_HAVE_LIBUSB
#include "usb/libusb/libusb_platform.h"
#endif

namespace tavelin::gui {

std::optional<GuiBackend> CreateRealGuiBackend(std::string& error) {
#if TAVELIN_HAVE_LIBUSB
    std::string reason;
    GuiBackend backend;
    backend.clock = std::make_unique<RealClock>();
    backend.platform = usb::libusb::CreateLibusbPlatform(reason);
    if (!backend.platform) {
        error = "Cannot use USB: " + reason + ". See docs/linux.md, or start with --simulate.";
        return std::nullopt;
    }
    const usb::UsbPlatform& platform = *backend.platform;
    backend.permissionDenied = [&platform] { return usb::libusb::PermissionDeniedCount(platform); };
    backend.usbUnreachable = [&platform] {
        return usb::libusb::SeesUsbBus(platform) ? std::string() : UsbUnreachableText();
    };
    return backend;
#else
    error =
        "This build has no USB support (it was built without libusb). Start with --simulate "
        "to work with simulated controllers.";
    return std::nullopt;
#endif
}

}  // namespace tavelin::gui
