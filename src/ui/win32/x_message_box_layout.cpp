// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/x_message_box_layout.h"

#include <algorithm>

namespace tavelin::ui::win32 {

namespace {

// Dialog units: a quarter of the average character width, an eighth of its height.
constexpr int kMarginDu = 7;
constexpr int kGapDu = 4;
constexpr int kButtonWidthDu = 50;
constexpr int kButtonHeightDu = 14;
constexpr int kCaptionPaddingDu = 8;
constexpr int kMinTextWidthDu = 120;
constexpr int kMaxTextWidthDu = 280;

int X(SIZE units, int du) {
    return ::MulDiv(du, units.cx, 4);
}

int Y(SIZE units, int du) {
    return ::MulDiv(du, units.cy, 8);
}

int ButtonWidth(const XmbMeasures& m) {
    int width = X(m.baseUnits, kButtonWidthDu);
    for (const int caption : m.captionWidths)
        width = std::max(width, caption + 2 * X(m.baseUnits, kCaptionPaddingDu));
    return width;
}

}  // namespace

int XmbMaxTextWidth(SIZE baseUnits, int workAreaWidth) {
    const int preferred = X(baseUnits, kMaxTextWidthDu);
    return std::max(X(baseUnits, kMinTextWidthDu), std::min(preferred, workAreaWidth / 2));
}

XmbLayout LayOutXmb(const XmbMeasures& m) {
    const int margin = X(m.baseUnits, kMarginDu);
    const int gap = X(m.baseUnits, kGapDu);
    const int iconSpace = m.iconSize > 0 ? m.iconSize + margin : 0;
    const int contentHeight = std::max<int>(m.iconSize, m.text.cy);
    const int textTop = margin + (contentHeight - m.text.cy) / 2;

    XmbLayout layout{};
    layout.icon = {margin, margin, margin + m.iconSize, margin + m.iconSize};
    layout.text = {margin + iconSpace, textTop, margin + iconSpace + m.text.cx,
                   textTop + m.text.cy};

    const int count = static_cast<int>(m.captionWidths.size());
    const int buttonWidth = ButtonWidth(m);
    const int buttonHeight = Y(m.baseUnits, kButtonHeightDu);
    const int rowWidth = count * buttonWidth + std::max(0, count - 1) * gap;
    const int contentWidth = std::max<int>(iconSpace + m.text.cx, rowWidth);
    layout.client = {contentWidth + 2 * margin, 0};

    const int rowTop = margin + contentHeight + margin;
    int left = (layout.client.cx - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        layout.buttons.push_back({left, rowTop, left + buttonWidth, rowTop + buttonHeight});
        left += buttonWidth + gap;
    }
    layout.client.cy = rowTop + buttonHeight + margin;
    return layout;
}

}  // namespace tavelin::ui::win32
