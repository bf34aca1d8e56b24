// SPDX-License-Identifier: Apache-2.0
#include "backend/real_backend.h"
#include "usb/win32/win32_usb_platform.h"

namespace tavelin::backend {

// SetupAPI answers an empty device set when nothing is plugged in; there is no "no USB at all"
// to tell apart from "no controller".
std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string&, bool) {
    return usb::win32::CreateWin32UsbPlatform();
}

// WinUSB needs no per-user permission, and no USB bus is "unreachable". A controller Windows
// has not bound to WinUSB is invisible, which is the usual reason for an empty scan.
void AddRealPlatformQuestions(Backend& backend) {
    backend.noControllerAdvice =
        "On Windows, check in the Device Manager that the controller is there and uses the "
        "WinUSB driver, then plug it in again; docs/windows.md, \"When no controller is "
        "found\", has the steps.";
}

}  // namespace tavelin::backend
