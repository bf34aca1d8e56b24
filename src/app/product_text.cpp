#include "app/product_text.h"

#include <array>
#include <cstdio>
#include <optional>

namespace tavelin {
namespace {

struct ProductRow {
    std::uint8_t code;
    const char* format;
    double offset;  // display only: added to the version value, then rounded to float
};

constexpr std::array<ProductRow, 8> kProducts{{
    {0x01, "Tern V%2.1f", 0.0},
    {0xC2, "Tern V%2.1f", 0.0},
    {0x40, "Ostrel Plus V%2.1f", 0.7},
    {0xC3, "Wren V%2.1f", 0.2},
    {0xC4, "Tern-Orbit V%2.1f", 0.0},
    {0xC5, "Korvan-VENTIQ-Tern V2-v%2.1f", 0.0},
    {0xC6, "Korvan-VENTIQ-Wren V2-v%2.1f", 0.0},
    {0xC7, "Tern_V2a v%2.1f", 0.0},
}};

constexpr const char* kTextUnknownProduct = "UnKnown (9R3150)";
constexpr const char* kTextUnknownVersion = "Unknown Version";

std::optional<ProductRow> FindProduct(std::uint8_t code) {
    for (const ProductRow& row : kProducts) {
        if (row.code == code) return row;
    }
    return std::nullopt;
}

// Single precision on purpose: the displayed rounding (1.2 + 0.7 reads 1.9) depends on it.
float VersionValue(std::uint8_t version, double offset) {
    const float value =
        static_cast<float>(version >> 4) + static_cast<float>(version & 0x0F) / 10.0f;
    return offset == 0.0 ? value : static_cast<float>(static_cast<double>(value) + offset);
}

}  // namespace

std::string GetProductText(const IdentityBlock& block) {
    if (!block.HasValidMarker()) return kTextUnknownVersion;
    const std::optional<ProductRow> row = FindProduct(block.ProductCode());
    if (!row) return kTextUnknownProduct;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), row->format,
                  static_cast<double>(VersionValue(block.Version(), row->offset)));
    return text.data();
}

}  // namespace tavelin
