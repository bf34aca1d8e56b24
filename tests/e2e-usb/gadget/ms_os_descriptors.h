// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavelin::e2e {

inline constexpr std::uint16_t kMsOsCompatIdIndex = 4;
inline constexpr std::uint16_t kMsOsExtendedPropertiesIndex = 5;

// The Microsoft OS 1.0 feature descriptors of the controller's one interface (number 0), as
// they travel on the wire. The gadget answers them itself: the kernel's composite layer
// cannot send a REG_MULTI_SZ property.

// Extended compat ID: interface 0 is "WINUSB".
[[nodiscard]] std::vector<std::uint8_t> CompatIdDescriptor();

// Extended properties: "DeviceInterfaceGUIDs" (REG_MULTI_SZ, UTF-16LE) holding one class,
// `interfaceGuid` in "{...}" form.
[[nodiscard]] std::vector<std::uint8_t> ExtendedPropertiesDescriptor(
    std::string_view interfaceGuid);

}  // namespace tavelin::e2e
