// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <vector>

namespace tavelin::ui::win32 {

// What the box measured, in pixels.
struct XmbMeasures {
    SIZE baseUnits;                  // the font's average character width and height
    int iconSize;                    // 0 without an icon
    SIZE text;                       // the text's extent, wrapped at MaxTextWidth
    std::vector<int> captionWidths;  // each button caption's width
};

struct XmbLayout {
    RECT icon;
    RECT text;
    std::vector<RECT> buttons;
    SIZE client;
};

// The widest the text may run before it wraps, for a given work-area width.
[[nodiscard]] int XmbMaxTextWidth(SIZE baseUnits, int workAreaWidth);

// Icon at the top left, the text beside it (centred on the icon when shorter), the buttons
// in one row centred below, all of one width; margins and sizes in dialog units of the font.
[[nodiscard]] XmbLayout LayOutXmb(const XmbMeasures& measures);

}  // namespace tavelin::ui::win32
