// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace tavelin {

// Flash addresses from `start` up to, not including, `end`; both on 128-byte blocks.
struct FlashRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    [[nodiscard]] std::uint32_t Length() const { return end > start ? end - start : 0; }
    friend bool operator==(const FlashRange&, const FlashRange&) = default;
};

// The application area from 0x1800 up to `end` rounded up to a whole block: what an image
// of that length erases, and what a backup of that length reads. Empty when `end` is at or
// below 0x1800; beyond the 24-bit addresses it reaches past kFlashAddressLimit, which the
// read refuses.
[[nodiscard]] FlashRange AppAreaUpTo(std::uint64_t end);

}  // namespace tavelin
