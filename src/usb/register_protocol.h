// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace tavelin::usb {

// Framing of the vendor control transfers that reach the controller's register space.
inline constexpr std::uint8_t kRequestTypeRead = 0xC0;   // device to host, vendor, device
inline constexpr std::uint8_t kRequestTypeWrite = 0x40;  // host to device, vendor, device
inline constexpr std::uint8_t kRequestRead = 0x81;
inline constexpr std::uint8_t kRequestWrite = 0x80;
inline constexpr std::uint32_t kMaxControlTransfer = 0x1000;

inline constexpr std::uint32_t kRegIdentity = 0xB500;

}  // namespace tavelin::usb
