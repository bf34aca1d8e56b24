// SPDX-License-Identifier: Apache-2.0
#include "dialog_geometry/dialog_units.h"

#include <cstdint>

namespace tavelin::dialog_geometry {

namespace {

constexpr int kUnitDivisorX = 4;
constexpr int kUnitDivisorY = 8;

// MulDiv's rounding, half away from zero; a product in 64 bits cannot overflow.
int Scale(int value, int numerator, int denominator) {
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / denominator);
}

}  // namespace

int DuToX(int du, BaseUnits base) {
    return Scale(du, base.x, kUnitDivisorX);
}

int DuToY(int du, BaseUnits base) {
    return Scale(du, base.y, kUnitDivisorY);
}

Rect DuToPixels(const templates::DuRect& du, BaseUnits base) {
    return {DuToX(du.x, base), DuToY(du.y, base), DuToX(du.width, base), DuToY(du.height, base)};
}

}  // namespace tavelin::dialog_geometry
