// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <vector>

namespace tavelin::e2e {

// FunctionFS v2 descriptor format (linux/usb/functionfs.h), restated so the blob can be
// built and tested on any host.
inline constexpr std::uint32_t kFfsDescriptorsMagicV2 = 3;
inline constexpr std::uint32_t kFfsStringsMagic = 2;
inline constexpr std::uint32_t kFfsHasFsDesc = 1;
inline constexpr std::uint32_t kFfsHasHsDesc = 2;
// Without it FunctionFS drops device-recipient requests, and the register requests and the
// Microsoft OS feature requests are device-recipient.
inline constexpr std::uint32_t kFfsAllCtrlRecip = 64;

// The descriptor blob written to ep0 of a FunctionFS instance: one vendor-specific interface
// (class 0xFF, no endpoints: the controller talks only on the default pipe) at full and high
// speed.
[[nodiscard]] std::vector<std::uint8_t> BuildDescriptorBlob();

// The strings blob: no strings (the interface has none).
[[nodiscard]] std::vector<std::uint8_t> BuildStringsBlob();

}  // namespace tavelin::e2e
