// SPDX-License-Identifier: Apache-2.0
#include "app/product_text.h"

#include <array>
#include <cstdio>

#include "isp/product_table.h"

namespace tavelin {
namespace {

// Turns an identity block into display text. The marker is tested first, then the product is
// looked up, and only a known product gets its version formatted.
constexpr const char* kTextUnknownProduct = "UnKnown (9R3150)";
constexpr const char* kTextUnknownVersion = "Unknown Version";

// Single precision on purpose: the displayed rounding (1.2 + 0.7 reads 1.9) depends on it.
float VersionValue(std::uint8_t version, double offset) {
    // The low nibble counts tenths even above 9: 0x12 gives 1.2, while 0x1F gives 1 + 1.5 = 2.5.
    const float value =
        static_cast<float>(version >> 4) + static_cast<float>(version & 0x0F) / 10.0f;
    return offset == 0.0 ? value : static_cast<float>(static_cast<double>(value) + offset);
}

}  // namespace

std::string GetProductText(const IdentityBlock& block) {
    if (!block.HasValidMarker()) return kTextUnknownVersion;
    const isp::ProductRow* row = isp::FindProduct(block.ProductCode());
    if (!row) return kTextUnknownProduct;
    std::array<char, 64> text{};
    // Each nameFormat must consume exactly one double; text beyond 63 characters is cut.
    std::snprintf(text.data(), text.size(), row->nameFormat,
                  static_cast<double>(VersionValue(block.Version(), row->displayOffset)));
    return text.data();
}

}  // namespace tavelin
