// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>

namespace tavelin::ui::qt {

namespace {

// The average width a native dialog measures: the Latin alphabet, rounded.
int AverageCharWidth(const QFontMetrics& metrics) {
    static const QString kAlphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(kAlphabet);
    // The string has 52 letters, so dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it: 338 px gives 13, then 14 / 2 = 7.
    return (width / 26 + 1) / 2;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    m_base = {std::max(1, AverageCharWidth(metrics)), std::max(1, metrics.height())};
}

int DialogUnits::X(int units) const {
    return dialog_geometry::DuToX(units, m_base);
}

int DialogUnits::Y(int units) const {
    return dialog_geometry::DuToY(units, m_base);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
}

QRect DialogUnits::Rect(const dialog_geometry::templates::DuRect& rect) const {
    return Rect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace tavelin::ui::qt
