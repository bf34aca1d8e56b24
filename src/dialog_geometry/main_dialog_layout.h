// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <vector>

#include "dialog_geometry/dialog_templates.h"
#include "dialog_geometry/window_placement.h"

namespace tavelin::dialog_geometry {

// What the main dialog's layout needs to know of the font its controls write in.
struct DialogMetrics {
    int unitX = 0;               // horizontal dialog base unit in pixels (4 dialog units)
    int unitY = 0;               // vertical dialog base unit in pixels (8 dialog units)
    int pathLabelTextWidth = 0;  // "Bin File Path:" in that font, in pixels
};

// One control of the main dialog's template, placed in the client area.
struct PlacedControl {
    const templates::Control* control = nullptr;  // its row in main_dialog::kControls
    Rect rect;             // what shows: a combo box closed, as high as an edit field
    int windowHeight = 0;  // a combo box's height with its list dropped down; else rect's
    bool visible = false;  // the template shows it
};

// Template geometry in pixels, rounded as the system's dialog manager rounds each value.
[[nodiscard]] int DuToX(int du, const DialogMetrics& metrics);
[[nodiscard]] int DuToY(int du, const DialogMetrics& metrics);

// The client size of the template, and the smallest the window lets it become: the edit
// fields and the log give way by up to a fixed share of the template.
[[nodiscard]] Size TemplateClient(const DialogMetrics& metrics);
[[nodiscard]] Size MinimumClient(const DialogMetrics& metrics);

// Every control of the template for a client area of `client`. From the template's size up
// the layout is the template's (the path label widened to its text, the path box starting
// after it); below, the fields and the log get narrower, the log lower and the progress bar
// follows the bottom edge, down to the minimum client size.
[[nodiscard]] std::vector<PlacedControl> LayOutMainDialog(const DialogMetrics& metrics,
                                                          Size client);

}  // namespace tavelin::dialog_geometry
