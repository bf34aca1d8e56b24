// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/flash_range.h"
#include "usb/identity_block.h"

namespace tavelin {

// The bytes read from `range` as an image file: offset equals flash address, the bytes
// below the range (the bootloader, never read) 0xFF as in erased flash.
[[nodiscard]] std::vector<std::uint8_t> BackupImage(FlashRange range,
                                                    std::span<const std::uint8_t> bytes);

// The first address in [start, start + expected.size()) where `read` differs from `expected`,
// with both bytes; nullopt when they are equal there.
struct FlashDifference {
    std::uint32_t address = 0;
    std::uint8_t expected = 0;
    std::uint8_t read = 0;
};
[[nodiscard]] std::optional<FlashDifference> FirstDifference(std::uint32_t start,
                                                             std::span<const std::uint8_t> expected,
                                                             std::span<const std::uint8_t> read);

}  // namespace tavelin
