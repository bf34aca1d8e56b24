// SPDX-License-Identifier: Apache-2.0
#include "dialog_geometry/main_dialog_fit.h"

#include <algorithm>

namespace tavelin::dialog_geometry {

namespace {

// A font's measured size follows the dpi in whole pixels only: each try that still does not
// fit asks for a dpi at least a step lower, a few times at most.
constexpr int kMaxTries = 12;
constexpr int kStepDivisor = 32;

struct Tried {
    int dpi = 0;
    DialogMetrics metrics;
};

bool Fits(const DialogMetrics& metrics, const Frame& frame, const Rect& workArea) {
    const Size least = MinimumClient(metrics);
    const Size room = Room(workArea, frame);
    return least.width <= room.width && least.height <= room.height;
}

// Down from the monitor's dpi, each step as far as the last try's size suggests, to one that
// fits; `tooLarge` is left at the lowest that did not (0: the first try fitted).
Tried DownToOneThatFits(int monitorDpi, const Frame& frame, const Rect& workArea,
                        const MeasureAtDpi& measure, int& tooLarge) {
    Tried tried{std::max(monitorDpi, kLowestFittingDpi), {}};
    tried.metrics = measure(tried.dpi);
    tooLarge = 0;
    for (int attempt = 1; attempt < kMaxTries && tried.dpi > kLowestFittingDpi; ++attempt) {
        const int fitting = FittingDpi(tried.dpi, MinimumClient(tried.metrics), frame, workArea);
        if (fitting >= tried.dpi) break;
        tooLarge = tried.dpi;
        const int step = std::max(1, tried.dpi / kStepDivisor);
        tried.dpi = std::max(kLowestFittingDpi, std::min(fitting, tried.dpi - step));
        tried.metrics = measure(tried.dpi);
    }
    return tried;
}

// The estimate scales the window with the dpi, which a font's whole pixels do not quite do,
// and may land below the largest dpi that fits: halves the gap up to `tooLarge` until none.
Tried UpToTheLargestThatFits(Tried fitting, int tooLarge, const Frame& frame, const Rect& workArea,
                             const MeasureAtDpi& measure) {
    while (tooLarge - fitting.dpi > 1) {
        const int middle = fitting.dpi + (tooLarge - fitting.dpi) / 2;
        DialogMetrics metrics = measure(middle);
        if (Fits(metrics, frame, workArea))
            fitting = {middle, metrics};
        else
            tooLarge = middle;
    }
    return fitting;
}

}  // namespace

MainDialogFit FitMainDialog(int monitorDpi, const Frame& frame, const Rect& workArea,
                            const std::optional<Rect>& suggested, const MeasureAtDpi& measure) {
    int tooLarge = 0;
    Tried tried = DownToOneThatFits(monitorDpi, frame, workArea, measure, tooLarge);
    if (tooLarge != 0 && Fits(tried.metrics, frame, workArea))
        tried = UpToTheLargestThatFits(tried, tooLarge, frame, workArea, measure);

    MainDialogFit fit;
    fit.dpi = tried.dpi;
    fit.metrics = tried.metrics;
    const Size least = MinimumClient(fit.metrics);
    fit.placement = suggested ? PlaceSuggested(*suggested, least, frame, workArea)
                              : PlaceCentred(TemplateClient(fit.metrics), least, frame, workArea);
    fit.controls = LayOutMainDialog(fit.metrics, fit.placement.client);
    return fit;
}

}  // namespace tavelin::dialog_geometry
