// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

#include "base/user_docs.h"

namespace tavelin {

// What to tell the user when the USB backend had to skip devices it may not open: the
// controllers are there but invisible until the udev rule is installed. Empty for 0.
// One line, for a terminal.
[[nodiscard]] std::string PermissionHintText(std::size_t deniedCount);
// The same as short lines (CR LF between them), one log row each.
[[nodiscard]] std::string PermissionHintRows(std::size_t deniedCount);

// Who reads a message: a terminal user can add options to the command; a window started from
// the desktop's menu has no command line to add them to.
enum class Audience { Terminal, Window };

// What to tell the user when USB cannot be reached at all (no USB bus is visible): where to
// read about it, and in a terminal how to try the program without hardware.
[[nodiscard]] std::string UsbUnreachableText(Audience audience,
                                             const UserDocs& docs = ThisSystemDocs());
// The same when libusb itself cannot start, for the reason it gave.
[[nodiscard]] std::string UsbUnavailableText(const std::string& reason, Audience audience,
                                             const UserDocs& docs = ThisSystemDocs());

// What a Windows user should check when a scan finds no controller: WinUSB binds the
// controllers, and a controller without it is invisible.
[[nodiscard]] std::string WinUsbNoControllerText(const UserDocs& docs = ThisSystemDocs());

}  // namespace tavelin
