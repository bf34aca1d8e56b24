// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavelin {

// Five bytes naming a controller's product and firmware version; the same layout on the
// device (register 0xB500) and in an image (file offset 0x2040).
struct IdentityBlock {
    static constexpr std::size_t kSize = 5;
    static constexpr std::uint8_t kValidMarker = 0xE0;

    std::array<std::uint8_t, kSize> bytes{};

    [[nodiscard]] std::uint8_t Marker() const { return bytes[0]; }
    [[nodiscard]] std::uint8_t ProductCode() const { return bytes[3]; }
    [[nodiscard]] std::uint8_t Version() const { return bytes[4]; }
    [[nodiscard]] bool HasValidMarker() const { return Marker() == kValidMarker; }

    friend bool operator==(const IdentityBlock&, const IdentityBlock&) = default;
};

}  // namespace tavelin
