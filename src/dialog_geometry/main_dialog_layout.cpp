// SPDX-License-Identifier: Apache-2.0
#include "dialog_geometry/main_dialog_layout.h"

#include <algorithm>
#include <limits>

namespace tavelin::dialog_geometry {

namespace {

namespace Main = templates::main_dialog;

// How far the window may shrink below its template: the fields give up some width and the
// log some rows, so that the window still fits a small screen.
constexpr int kShrinkWidthDu = 100;
constexpr int kShrinkHeightDu = 60;
constexpr int kLabelGapDu = 2;
constexpr int kPathLabelTextMargin = 2;

enum Anchor : unsigned { kFixed = 0, kGrowRight = 1, kGrowDown = 2, kMoveRight = 4, kMoveDown = 8 };

struct Rule {
    const templates::Control* control;
    unsigned anchors;
    bool combo;
    bool visible;
};

// The hidden OK and Cancel keep to the corners they sit in, so that no control, shown or
// not, is left outside a smaller window.
constexpr Rule kRules[] = {
    {&Main::kOk, kMoveRight, false, false},
    {&Main::kCancel, kMoveRight | kMoveDown, false, false},
    {&Main::kMsgList, kGrowRight | kGrowDown, false, true},
    {&Main::kScanDevice, kFixed, false, true},
    {&Main::kDeviceList, kGrowRight, true, true},
    {&Main::kBrowse, kFixed, false, true},
    {&Main::kStartUpdate, kFixed, false, true},
    {&Main::kDeviceListLabel, kFixed, false, true},
    {&Main::kFwVersionLabel, kFixed, false, true},
    {&Main::kBinPathLabel, kFixed, false, true},
    {&Main::kBinPath, kGrowRight, false, true},
    {&Main::kFwVersion, kGrowRight, false, true},
    {&Main::kProgress, kGrowRight | kMoveDown, false, true},
    {&Main::kBuiltinBin, kFixed, true, false},
};
static_assert(std::size(kRules) == Main::kControls.size());

int DuToX(int du, const DialogMetrics& metrics) {
    return dialog_geometry::DuToX(du, metrics.units);
}

int DuToY(int du, const DialogMetrics& metrics) {
    return dialog_geometry::DuToY(du, metrics.units);
}

Rect TemplateRect(const templates::DuRect& du, const DialogMetrics& metrics) {
    return DuToPixels(du, metrics.units);
}

Rect Anchored(Rect rect, unsigned anchors, int dw, int dh) {
    if ((anchors & kGrowRight) != 0) rect.width += dw;
    if ((anchors & kGrowDown) != 0) rect.height += dh;
    if ((anchors & kMoveRight) != 0) rect.left += dw;
    if ((anchors & kMoveDown) != 0) rect.top += dh;
    return rect;
}

}  // namespace

Size TemplateClient(const DialogMetrics& metrics) {
    return {DuToX(Main::kTemplate.rect.width, metrics),
            DuToY(Main::kTemplate.rect.height, metrics)};
}

Size MinimumClient(const DialogMetrics& metrics) {
    const Size full = TemplateClient(metrics);
    return {full.width - DuToX(kShrinkWidthDu, metrics),
            full.height - DuToY(kShrinkHeightDu, metrics)};
}

std::vector<PlacedControl> LayOutMainDialog(const DialogMetrics& metrics, Size client,
                                            AboveTemplate above) {
    const Size full = TemplateClient(metrics);
    const Size least = MinimumClient(metrics);
    const Size most = above == AboveTemplate::kFollow
                          ? Size{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}
                          : full;
    const int dw = std::clamp(client.width, least.width, most.width) - full.width;
    const int dh = std::clamp(client.height, least.height, most.height) - full.height;

    // The template gives "Bin File Path:" less width than its text needs and puts the path
    // box over the rest: the label gets its text's width, the box starts after it.
    Rect pathLabel = TemplateRect(Main::kBinPathLabel.rect, metrics);
    pathLabel.width = std::max(pathLabel.width, metrics.pathLabelTextWidth + kPathLabelTextMargin);
    const Rect pathBox = TemplateRect(Main::kBinPath.rect, metrics);
    const int pathLeft = std::max(pathBox.left, pathLabel.Right() + DuToX(kLabelGapDu, metrics));

    // Rounded on its own, the log's bottom may come a pixel below the progress bar's top.
    const int logBottom = TemplateRect(Main::kProgress.rect, metrics).top;

    std::vector<PlacedControl> placed;
    placed.reserve(std::size(kRules));
    for (const Rule& rule : kRules) {
        Rect rect = TemplateRect(rule.control->rect, metrics);
        if (rule.control == &Main::kBinPathLabel) rect = pathLabel;
        if (rule.control == &Main::kBinPath)
            rect = {pathLeft, pathBox.top, pathBox.Right() - pathLeft, pathBox.height};
        if (rule.control == &Main::kMsgList)
            rect.height = std::min(rect.height, logBottom - rect.top);
        const int listHeight = rect.height;
        if (rule.combo)
            rect.height = std::max(DuToY(Main::kFieldHeight, metrics), metrics.closedComboHeight);
        rect = Anchored(rect, rule.anchors, dw, dh);
        placed.push_back({rule.control, rect, rule.combo ? listHeight : rect.height, rule.visible});
    }
    return placed;
}

}  // namespace tavelin::dialog_geometry
