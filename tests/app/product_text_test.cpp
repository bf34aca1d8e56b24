// SPDX-License-Identifier: Apache-2.0
#include "app/product_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tavelin {
namespace {

// Checks the product text read from an identity block, one table row per case. Each row's marker,
// code and version bytes are put into a block, and the text returned for it must match the row's
// expected string.
struct ProductTextRow {
    // Becomes the gtest name suffix, so it must be unique in the table and contain no spaces or
    // punctuation.
    const char* name;
    std::uint8_t marker;
    std::uint8_t code;
    // High nibble is whole versions, low nibble tenths, and tenths above nine carry: 0x1A gives 1
    // + 1.0, shown as V2.0.
    std::uint8_t version;
    const char* expected;
};

class ProductTextTest : public ::testing::TestWithParam<ProductTextRow> {};

TEST_P(ProductTextTest, ReadsTheIdentityBlock) {
    const ProductTextRow& row = GetParam();
    // Bytes 1 and 2 stay fixed, so no row shows their effect.
    const IdentityBlock block{{row.marker, 0x01, 0x02, row.code, row.version}};
    EXPECT_EQ(GetProductText(block), row.expected);
}

// Some codes shift the version: Ostrel 0x13 is 13 + 7 = 20 tenths, V2.0. Marker 0xE1 with unknown
// code 0x00 shows that a wrong marker outranks an unknown code.
INSTANTIATE_TEST_SUITE_P(
    Table, ProductTextTest,
    ::testing::Values(
        ProductTextRow{"Tern01", 0xE0, 0x01, 0x12, "Tern V1.2"},
        ProductTextRow{"TernC2", 0xE0, 0xC2, 0x12, "Tern V1.2"},
        ProductTextRow{"Tern01VersionZero", 0xE0, 0x01, 0x00, "Tern V0.0"},
        ProductTextRow{"OstrelAddsSevenTenths", 0xE0, 0x40, 0x12, "Ostrel Plus V1.9"},
        ProductTextRow{"OstrelVersionZero", 0xE0, 0x40, 0x00, "Ostrel Plus V0.7"},
        ProductTextRow{"OstrelCarriesIntoMajor", 0xE0, 0x40, 0x13, "Ostrel Plus V2.0"},
        ProductTextRow{"WrenAddsTwoTenths", 0xE0, 0xC3, 0x12, "Wren V1.4"},
        ProductTextRow{"TernOrbit", 0xE0, 0xC4, 0x21, "Tern-Orbit V2.1"},
        ProductTextRow{"VentiqTern", 0xE0, 0xC5, 0x07, "Korvan-VENTIQ-Tern V2-v0.7"},
        ProductTextRow{"VentiqWren", 0xE0, 0xC6, 0x04, "Korvan-VENTIQ-Wren V2-v0.4"},
        ProductTextRow{"TernV2a", 0xE0, 0xC7, 0x31, "Tern_V2a v3.1"},
        ProductTextRow{"MinorNibbleTenReadsOneMore", 0xE0, 0xC2, 0x1A, "Tern V2.0"},
        ProductTextRow{"MinorNibbleFifteen", 0xE0, 0xC2, 0x1F, "Tern V2.5"},
        ProductTextRow{"HighestByte", 0xE0, 0xC2, 0xFF, "Tern V16.5"},
        ProductTextRow{"WidthTwoDoesNotPad", 0xE0, 0xC2, 0x03, "Tern V0.3"},
        ProductTextRow{"UnknownCodeZero", 0xE0, 0x00, 0x12, "UnKnown (9R3150)"},
        ProductTextRow{"UnknownCodeC8", 0xE0, 0xC8, 0x12, "UnKnown (9R3150)"},
        ProductTextRow{"WrongMarker", 0x00, 0xC2, 0x12, "Unknown Version"},
        ProductTextRow{"WrongMarkerUnknownCode", 0xE1, 0x00, 0x00, "Unknown Version"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin
