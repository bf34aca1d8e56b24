// SPDX-License-Identifier: Apache-2.0
#include "app/flash_range.h"

#include <algorithm>

#include "isp/isp_protocol.h"

namespace tavelin {

FlashRange AppAreaUpTo(std::uint64_t end) {
    const auto start = static_cast<std::uint64_t>(isp::kAppAreaStart);
    if (end <= start) return {};
    const auto block = static_cast<std::uint64_t>(isp::kBlockSize);
    const std::uint64_t rounded = (end + block - 1) / block * block;
    // One block past the 24-bit limit is enough for the read to refuse it.
    const std::uint64_t capped =
        std::min(rounded, static_cast<std::uint64_t>(isp::kFlashAddressLimit) + block);
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(capped)};
}

}  // namespace tavelin
