// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QFont>
#include <QRect>

#include "dialog_geometry/dialog_templates.h"
#include "dialog_geometry/dialog_units.h"

namespace tavelin::ui::qt {

// Turns the dialog-unit geometry of a dialog template into pixels for a font, the way a
// native dialog does: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    [[nodiscard]] dialog_geometry::BaseUnits Base() const { return m_base; }
    [[nodiscard]] int X(int units) const;
    [[nodiscard]] int Y(int units) const;
    [[nodiscard]] QRect Rect(int x, int y, int width, int height) const;
    [[nodiscard]] QRect Rect(const dialog_geometry::templates::DuRect& rect) const;

  private:
    dialog_geometry::BaseUnits m_base;
};

}  // namespace tavelin::ui::qt
