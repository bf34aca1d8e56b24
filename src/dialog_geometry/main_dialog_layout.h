// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <vector>

#include "dialog_geometry/dialog_templates.h"
#include "dialog_geometry/dialog_units.h"
#include "dialog_geometry/window_placement.h"

namespace tavelin::dialog_geometry {

// What the main dialog's layout needs to know of the font its controls write in.
struct DialogMetrics {
    BaseUnits units;
    int pathLabelTextWidth = 0;  // "Bin File Path:" in that font, in pixels
    // The least height the toolkit draws a closed combo box at; 0 where the system sizes it
    // from the font itself.
    int closedComboHeight = 0;
};

// One control of the main dialog's template, placed in the client area.
struct PlacedControl {
    const templates::Control* control = nullptr;  // its row in main_dialog::kControls
    Rect rect;             // what shows: a combo box closed, as high as an edit field
    int windowHeight = 0;  // a combo box's height with its list dropped down; else rect's
    bool visible = false;  // the template shows it
};

// The client size of the template, and the smallest the window lets it become: the edit
// fields and the log give way by up to a fixed share of the template.
[[nodiscard]] Size TemplateClient(const DialogMetrics& metrics);
[[nodiscard]] Size MinimumClient(const DialogMetrics& metrics);

// What a client area larger than the template does: nothing, as the template has it (no
// control moves), or the fields and the log follow it as they do below the template's size.
enum class AboveTemplate { kStayPut, kFollow };

// Every control of the template for a client area of `client`. At the template's size the
// layout is the template's (the path label widened to its text, the path box starting after
// it); below, the fields and the log get narrower, the log lower and the progress bar follows
// the bottom edge, down to the minimum client size.
[[nodiscard]] std::vector<PlacedControl> LayOutMainDialog(
    const DialogMetrics& metrics, Size client, AboveTemplate above = AboveTemplate::kStayPut);

}  // namespace tavelin::dialog_geometry
