// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

namespace tavelin::isp {

// Everything the tool knows about one controller product. Adding a product is one row.
struct ProductRow {
    std::uint8_t code;            // identity block byte 3
    const char* nameFormat;       // printf format for the display text, one double
    double displayOffset;         // display only: added to the version value
    std::uint8_t minimumVersion;  // images below it are refused; 0 for no minimum
    std::uint8_t family;          // codes of one family take each other's images
};

// clang-format off
inline constexpr auto kProducts = std::to_array<ProductRow>({
    // code  name format                        offset  minimum  family
    {0x01, "Tern V%2.1f",                        0.0,   0,       0x01},
    {0xC2, "Tern V%2.1f",                        0.0,   0,       0x01},
    {0x40, "Ostrel Plus V%2.1f",                 0.7,   0,       0x40},
    {0xC3, "Wren V%2.1f",                        0.2,   0,       0xC3},
    {0xC4, "Tern-Orbit V%2.1f",                  0.0,   0,       0xC4},
    {0xC5, "Korvan-VENTIQ-Tern V2-v%2.1f",       0.0,   7,       0xC5},
    {0xC6, "Korvan-VENTIQ-Wren V2-v%2.1f",       0.0,   4,       0xC6},
    {0xC7, "Tern_V2a v%2.1f",                    0.0,   7,       0xC7},
});
// clang-format on

// The row of a product code, or nullptr for a code this tool does not update.
constexpr const ProductRow* FindProduct(std::uint8_t code) {
    for (const ProductRow& row : kProducts) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Whether an image made for one product code may go onto a device of another.
constexpr bool IsSameFamily(std::uint8_t a, std::uint8_t b) {
    if (a == b) return true;
    const ProductRow* rowA = FindProduct(a);
    const ProductRow* rowB = FindProduct(b);
    return rowA != nullptr && rowB != nullptr && rowA->family == rowB->family;
}

}  // namespace tavelin::isp
