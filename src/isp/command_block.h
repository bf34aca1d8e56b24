// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

namespace tavelin::isp {

// The 9 bytes written to a buffer's command area. Its last byte lands on the buffer's status
// register and clears it, which is how the controller learns a command is pending.
struct CommandBlock {
    static constexpr std::size_t kSize = 9;

    std::uint32_t address = 0;  // flash address, sent big-endian in 24 bits
    std::uint8_t length = 0;
    std::uint8_t command = 0;

    [[nodiscard]] std::array<std::uint8_t, kSize> ToBytes() const {
        return {static_cast<std::uint8_t>(address >> 16),
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address),
                0x00,
                0x00,
                0x00,
                length,
                command,
                0x00};
    }
};

}  // namespace tavelin::isp
