#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavelin::e2e {

// FunctionFS v2 descriptor flags (linux/usb/functionfs.h), restated so the blob can be built
// and tested on any host.
inline constexpr std::uint32_t kFfsDescriptorsMagicV2 = 3;
inline constexpr std::uint32_t kFfsStringsMagic = 2;
inline constexpr std::uint32_t kFfsHasFsDesc = 1;
inline constexpr std::uint32_t kFfsHasHsDesc = 2;
inline constexpr std::uint32_t kFfsHasMsOsDesc = 8;
// Without it FunctionFS drops device-recipient requests, and the register requests are.
inline constexpr std::uint32_t kFfsAllCtrlRecip = 64;

inline constexpr std::uint16_t kOsDescExtCompat = 4;
inline constexpr std::uint16_t kOsDescExtProp = 5;
inline constexpr std::uint32_t kRegMultiSz = 7;

// The descriptor blob written to ep0 of a FunctionFS instance: one vendor-specific interface
// (class 0xFF, no endpoints: the controller talks only on the default pipe) at full and high
// speed, plus the Microsoft OS 1.0 descriptors that name it a WinUSB interface of
// `interfaceGuid` ("{...}" form). FunctionFS takes the property name and value as 8-bit text
// and widens them to UTF-16 on the wire itself.
[[nodiscard]] std::vector<std::uint8_t> BuildDescriptorBlob(std::string_view interfaceGuid);

// The strings blob: no strings (the interface has none).
[[nodiscard]] std::vector<std::uint8_t> BuildStringsBlob();

}  // namespace tavelin::e2e
