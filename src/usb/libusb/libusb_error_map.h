// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace tavelin::usb::libusb {

// The last-error code (usb/win_error.h) a libusb error code stands for. Every libusb failure
// is translated here and nowhere else.
[[nodiscard]] std::uint32_t ToLastError(int libusbError);

}  // namespace tavelin::usb::libusb
