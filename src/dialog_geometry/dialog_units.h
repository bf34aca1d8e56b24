// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "dialog_geometry/dialog_templates.h"
#include "dialog_geometry/window_placement.h"

namespace tavelin::dialog_geometry {

// A dialog font's base units in pixels: the average character width (4 horizontal dialog
// units) and the cell height (8 vertical ones).
struct BaseUnits {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const BaseUnits&) const = default;
};

// Dialog units in pixels, each value on its own and rounded half away from zero, as the
// system's dialog manager maps a template (MulDiv), so that both toolkits place a template's
// control on the same pixel.
[[nodiscard]] int DuToX(int du, BaseUnits base);
[[nodiscard]] int DuToY(int du, BaseUnits base);
[[nodiscard]] Rect DuToPixels(const templates::DuRect& du, BaseUnits base);

}  // namespace tavelin::dialog_geometry
