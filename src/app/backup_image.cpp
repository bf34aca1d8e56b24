// SPDX-License-Identifier: Apache-2.0
#include "app/backup_image.h"

#include <algorithm>

namespace tavelin {

std::vector<std::uint8_t> BackupImage(FlashRange range, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> image(range.start, 0xFF);
    image.insert(image.end(), bytes.begin(), bytes.end());
    return image;
}

std::optional<FlashDifference> FirstDifference(std::uint32_t start,
                                               std::span<const std::uint8_t> expected,
                                               std::span<const std::uint8_t> read) {
    const std::size_t length = std::min(expected.size(), read.size());
    const auto [want, got] =
        std::mismatch(expected.begin(), expected.begin() + length, read.begin());
    if (want == expected.begin() + length) return std::nullopt;
    const auto offset = static_cast<std::uint32_t>(want - expected.begin());
    return FlashDifference{start + offset, *want, *got};
}

}  // namespace tavelin
