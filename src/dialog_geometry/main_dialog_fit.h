// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "dialog_geometry/main_dialog_layout.h"
#include "dialog_geometry/window_placement.h"

namespace tavelin::dialog_geometry {

// The main dialog fitted to a monitor's work area.
struct MainDialogFit {
    // The dpi its fonts are made for: the monitor's, or where not even the smallest window
    // would fit at the monitor's (a small screen at a large scale), the largest at which it
    // does.
    int dpi = 0;
    DialogMetrics metrics;
    Placement placement;
    std::vector<PlacedControl> controls;
};

// The dialog font's metrics when made for a dpi.
using MeasureAtDpi = std::function<DialogMetrics(int dpi)>;

// The lowest dpi the fonts are made for, however small the work area.
inline constexpr int kLowestFittingDpi = 48;

// Fits the dialog to `workArea` of a monitor at `monitorDpi`, whose system frame is `frame`:
// centred at the template's size where there is room, else smaller; or, after a move to
// another monitor, in the `suggested` frame kept inside the work area.
[[nodiscard]] MainDialogFit FitMainDialog(int monitorDpi, const Frame& frame, const Rect& workArea,
                                          const std::optional<Rect>& suggested,
                                          const MeasureAtDpi& measure);

}  // namespace tavelin::dialog_geometry
