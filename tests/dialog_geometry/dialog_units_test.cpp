// SPDX-License-Identifier: Apache-2.0
// Dialog units in pixels as the system's dialog manager maps them: MulDiv, each value on its
// own, half away from zero.
#include "dialog_geometry/dialog_units.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin::dialog_geometry {
namespace {

struct UnitCase {
    const char* name;
    int du;
    BaseUnits base;
    int x;
    int y;
};

class DialogUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(DialogUnits, RoundLikeMulDiv) {
    const UnitCase& row = GetParam();
    EXPECT_EQ(DuToX(row.du, row.base), row.x);
    EXPECT_EQ(DuToY(row.du, row.base), row.y);
}

// A quarter of 13 and an eighth of 25 leave every remainder: below, at and above a half.
INSTANTIATE_TEST_SUITE_P(
    Values, DialogUnits,
    ::testing::Values(UnitCase{"Zero", 0, {13, 25}, 0, 0},
                      UnitCase{"BelowHalfDown", 1, {13, 25}, 3, 3},
                      UnitCase{"HalfUp", 2, {13, 25}, 7, 6},
                      UnitCase{"AboveHalfUp", 7, {13, 25}, 23, 22},
                      UnitCase{"TemplateWidthAndHeight", 355, {13, 25}, 1154, 1109},
                      UnitCase{"EighthsHalfUp", 4, {13, 25}, 13, 13},
                      UnitCase{"NegativeHalfAwayFromZero", -2, {13, 25}, -7, -6},
                      UnitCase{"WholeUnitsExact", 8, {20, 38}, 40, 38}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogUnitsRect, EachValueOnItsOwnNotTheRightEdge) {
    // The right edge 7 + 2 = 9 would map to 29; the width maps on its own to 7.
    EXPECT_EQ(DuToPixels({7, 1, 2, 4}, {13, 25}), (Rect{23, 3, 7, 13}));
}

}  // namespace
}  // namespace tavelin::dialog_geometry
