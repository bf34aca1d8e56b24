// SPDX-License-Identifier: Apache-2.0
#include "app/permission_hint.h"
#include "backend/real_backend.h"
#include "usb/win32/win32_usb_platform.h"

namespace tavelin::backend {

// SetupAPI answers an empty device set when nothing is plugged in; there is no "no USB at all"
// to tell apart from "no controller".
std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string&, bool, Audience) {
    return usb::win32::CreateWin32UsbPlatform();
}

// WinUSB needs no per-user permission, and no USB bus is "unreachable". A controller Windows
// has not bound to WinUSB is invisible, which is the usual reason for an empty scan.
void AddRealPlatformQuestions(Backend& backend, Audience) {
    backend.noControllerAdvice = WinUsbNoControllerText();
}

}  // namespace tavelin::backend
