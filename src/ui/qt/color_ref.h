// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>

#include "ui/message_box.h"

namespace tavelin::ui::qt {

// COLORREF keeps red in the low byte.
[[nodiscard]] inline QColor ToQColor(ColorRef color) {
    // For example, 0x00FFC400 gives red 0, green 196 and blue 255; bits above the low 24 are
    // ignored.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

[[nodiscard]] inline ColorRef ToColorRef(const QColor& color) {
    // Alpha is dropped, so a translucent colour does not survive a round trip.
    return Rgb(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
               static_cast<std::uint8_t>(color.blue()));
}

}  // namespace tavelin::ui::qt
