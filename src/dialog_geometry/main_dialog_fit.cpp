// SPDX-License-Identifier: Apache-2.0
#include "dialog_geometry/main_dialog_fit.h"

#include <algorithm>

namespace tavelin::dialog_geometry {

namespace {

// A font's measured size follows the dpi in whole pixels only: each try that still does not
// fit asks for a dpi at least a step lower, a few times at most.
constexpr int kMaxTries = 12;
constexpr int kStepDivisor = 32;

}  // namespace

MainDialogFit FitMainDialog(int monitorDpi, const Frame& frame, const Rect& workArea,
                            const std::optional<Rect>& suggested, const MeasureAtDpi& measure) {
    MainDialogFit fit;
    fit.dpi = std::max(monitorDpi, kLowestFittingDpi);
    for (int attempt = 0;; ++attempt) {
        fit.metrics = measure(fit.dpi);
        const Size least = MinimumClient(fit.metrics);
        const int fitting = FittingDpi(fit.dpi, least, frame, workArea);
        if (fitting >= fit.dpi || fit.dpi == kLowestFittingDpi || attempt + 1 == kMaxTries) break;
        const int step = std::max(1, fit.dpi / kStepDivisor);
        fit.dpi = std::max(kLowestFittingDpi, std::min(fitting, fit.dpi - step));
    }
    const Size least = MinimumClient(fit.metrics);
    fit.placement = suggested ? PlaceSuggested(*suggested, least, frame, workArea)
                              : PlaceCentred(TemplateClient(fit.metrics), least, frame, workArea);
    fit.controls = LayOutMainDialog(fit.metrics, fit.placement.client);
    return fit;
}

}  // namespace tavelin::dialog_geometry
