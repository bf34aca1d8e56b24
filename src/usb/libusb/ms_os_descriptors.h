// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "usb/guid.h"

namespace tavelin::usb::libusb {

// Parsers of the Microsoft OS descriptors a WinUSB device carries. They read untrusted device
// data: every length is checked against its container, and any descriptor that does not add
// up yields no result at all rather than a partial one.

// Where the MS OS 2.0 descriptor set is fetched from, as the BOS platform capability says.
struct MsOs20SetInfo {
    std::uint8_t vendorCode = 0;
    std::uint16_t totalLength = 0;
    friend bool operator==(const MsOs20SetInfo&, const MsOs20SetInfo&) = default;
};

// An interface class named by a descriptor set, for one function or for the whole device.
struct MsOs20InterfaceClass {
    std::optional<std::uint8_t> firstInterface;  // nullopt: device-level property
    Guid interfaceClass;
    friend bool operator==(const MsOs20InterfaceClass&, const MsOs20InterfaceClass&) = default;
};

// The MS OS 2.0 platform capability of a BOS descriptor; the set for the newest Windows
// version when the capability lists several.
[[nodiscard]] std::optional<MsOs20SetInfo> FindMsOs20SetInfo(std::span<const std::uint8_t> bos);

// The interface classes of a descriptor set that apply to the configuration with the given
// index (subsets name configurations by index, not by bConfigurationValue).
[[nodiscard]] std::vector<MsOs20InterfaceClass> ParseMsOs20DescriptorSet(
    std::span<const std::uint8_t> set, std::uint8_t configurationIndex);

// The vendor code of the MS OS string descriptor (index 0xEE, "MSFT100").
[[nodiscard]] std::optional<std::uint8_t> ParseMsOsStringDescriptor(
    std::span<const std::uint8_t> descriptor);

// dwLength of an extended properties descriptor, from its 10-byte header.
[[nodiscard]] std::optional<std::uint32_t> ParseExtendedPropertiesLength(
    std::span<const std::uint8_t> header);

// The interface classes named by an extended properties descriptor (MS OS 1.0). Bytes past
// dwLength are ignored: some devices pad the answer to the requested length.
[[nodiscard]] std::vector<Guid> ParseExtendedProperties(std::span<const std::uint8_t> descriptor);

}  // namespace tavelin::usb::libusb
