// SPDX-License-Identifier: Apache-2.0
#include "gui/gui_backend.h"
#include "usb/win32/win32_usb_platform.h"

namespace tavelin::gui {

// SetupAPI answers an empty set when nothing is plugged in, and WinUSB needs no per-user
// permission: neither hint applies.
std::optional<GuiBackend> CreateRealGuiBackend(std::string&) {
    GuiBackend backend;
    backend.clock = std::make_unique<RealClock>();
    backend.platform = usb::win32::CreateWin32UsbPlatform();
    return backend;
}

}  // namespace tavelin::gui
