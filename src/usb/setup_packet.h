// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

namespace tavelin::usb {

// The 8-byte setup packet of a control transfer (multi-byte fields little-endian on the wire).
struct SetupPacket {
    std::uint8_t bmRequestType = 0;
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 0;

    [[nodiscard]] bool IsDeviceToHost() const { return (bmRequestType & 0x80) != 0; }
    [[nodiscard]] std::array<std::uint8_t, 8> ToBytes() const {
        return {bmRequestType,
                bRequest,
                static_cast<std::uint8_t>(wValue & 0xFF),
                static_cast<std::uint8_t>(wValue >> 8),
                static_cast<std::uint8_t>(wIndex & 0xFF),
                static_cast<std::uint8_t>(wIndex >> 8),
                static_cast<std::uint8_t>(wLength & 0xFF),
                static_cast<std::uint8_t>(wLength >> 8)};
    }
    friend bool operator==(const SetupPacket&, const SetupPacket&) = default;
};

}  // namespace tavelin::usb
