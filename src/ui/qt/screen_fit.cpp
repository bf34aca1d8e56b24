// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/screen_fit.h"

#include <algorithm>

namespace tavelin::ui::qt {

// Limits the inside to the room within the frame, centres the framed window, then steps in past
// the frame.
QRect FitOnScreen(QSize wanted, QMargins frame, QRect available) {
    const QSize room = available.size().shrunkBy(frame);
    const QSize size(std::min(wanted.width(), room.width()),
                     std::min(wanted.height(), room.height()));
    const QSize outer = size.grownBy(frame);
    const QPoint frameTopLeft(available.x() + (available.width() - outer.width()) / 2,
                              available.y() + (available.height() - outer.height()) / 2);
    // Area 1000x800 at 0,0, frame 10 but 30 on top, wanted 1200x400: size 980x400, frame at 0,180,
    // inside at 10,210.
    return {frameTopLeft + QPoint(frame.left(), frame.top()), size};
}

}  // namespace tavelin::ui::qt
