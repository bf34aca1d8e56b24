// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace tavelin::ui::qt {

// Where a window whose inside wants `wanted` opens on a screen's available area: its inside
// no larger than the area less the frame (each side on its own, so a side with room keeps its
// size), and the window with its frame centred in the area.
[[nodiscard]] QRect FitOnScreen(QSize wanted, QMargins frame, QRect available);

}  // namespace tavelin::ui::qt
