// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/kai_font.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace tavelin::ui::qt {

// Builds fonts for the kKaiFace face, sized either by cell height or by points. Both makers first
// register fallback faces in Qt's application-wide substitution table, so text still gets a
// related face where the named one is not installed. A list that already exists is left alone,
// which makes repeated calls harmless.
void RegisterKaiSubstitutes() {
    const QString face = QString::fromUtf8(kKaiFace);
    if (!QFont::substitutes(face).isEmpty()) return;
    QFont::insertSubstitutions(face,
                               {QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai TW"),
                                QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai HK")});
}

QFont MakeKaiFont(int cellHeightPx) {
    RegisterKaiSubstitutes();
    QFont font(QString::fromUtf8(kKaiFace));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::ExtraLight);
    font.setPixelSize(cellHeightPx);
    // A pixel size is the em height; shrink it so the whole cell fits the requested height.
    const int cell = QFontMetrics(font).height();
    // A request of 20 whose cell measures 25 becomes 20 * 20 / 25 = 16.
    if (cell > cellHeightPx) font.setPixelSize(std::max(1, cellHeightPx * cellHeightPx / cell));
    return font;
}

// The size is used as given, with no fitting to a cell height.
QFont MakeKaiPointFont(int tenthsOfPoint) {
    RegisterKaiSubstitutes();
    QFont font(QString::fromUtf8(kKaiFace));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPointSizeF(tenthsOfPoint / 10.0);
    return font;
}

}  // namespace tavelin::ui::qt
