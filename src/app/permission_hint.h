// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

namespace tavelin {

// What to tell the user when the USB backend had to skip devices it may not open: the
// controllers are there but invisible until the udev rule is installed. Empty for 0.
// One line, for a terminal.
[[nodiscard]] std::string PermissionHintText(std::size_t deniedCount);
// The same as short lines (CR LF between them), one log row each.
[[nodiscard]] std::string PermissionHintRows(std::size_t deniedCount);

// What to tell the user when USB cannot be reached at all (no USB bus is visible, or libusb
// cannot start): where to read about it, and how to try the program without hardware.
[[nodiscard]] std::string UsbUnreachableText();

}  // namespace tavelin
