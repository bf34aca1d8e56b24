// SPDX-License-Identifier: Apache-2.0
// The main dialog laid out for client areas around its template's size, as both windows ask
// for it: the native one keeps the template above its size, the Qt one lets the fields and
// the log follow.
#include "dialog_geometry/main_dialog_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavelin::dialog_geometry {
namespace {

namespace Main = templates::main_dialog;

constexpr DialogMetrics kMetrics{{13, 24}, 138, 0};

const PlacedControl& Find(const std::vector<PlacedControl>& controls,
                          const templates::Control& control) {
    for (const PlacedControl& placed : controls)
        if (placed.control == &control) return placed;
    throw std::logic_error("control not laid out");
}

Rect Placed(const std::vector<PlacedControl>& controls, const templates::Control& control) {
    return Find(controls, control).rect;
}

struct ResizeCase {
    const char* name;
    AboveTemplate above;
    Size change;  // of the client area from the template's size
    Size moved;   // what the log grows by and the progress bar moves down and grows by
};

class Resized : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resized, TheLogAndTheFieldsFollowWithinTheirLimitsAndTheButtonsStay) {
    const ResizeCase& row = GetParam();
    const Size full = TemplateClient(kMetrics);
    const std::vector<PlacedControl> base = LayOutMainDialog(kMetrics, full, row.above);
    const std::vector<PlacedControl> now = LayOutMainDialog(
        kMetrics, {full.width + row.change.width, full.height + row.change.height}, row.above);

    const Rect log = Placed(base, Main::kMsgList);
    EXPECT_EQ(Placed(now, Main::kMsgList), (Rect{log.left, log.top, log.width + row.moved.width,
                                                 log.height + row.moved.height}));
    const Rect progress = Placed(base, Main::kProgress);
    EXPECT_EQ(Placed(now, Main::kProgress),
              (Rect{progress.left, progress.top + row.moved.height,
                    progress.width + row.moved.width, progress.height}));
    for (const auto* field : {&Main::kDeviceList, &Main::kFwVersion, &Main::kBinPath})
        EXPECT_EQ(Placed(now, *field).width, Placed(base, *field).width + row.moved.width)
            << field->id;
    for (const auto* fixed : {&Main::kScanDevice, &Main::kBrowse, &Main::kStartUpdate})
        EXPECT_EQ(Placed(now, *fixed), Placed(base, *fixed)) << fixed->text;
}

// The least client is 100 x 60 dialog units below the template: 325 x 180 pixels here.
INSTANTIATE_TEST_SUITE_P(
    ClientSizes, Resized,
    ::testing::Values(
        ResizeCase{"LargerNativeStaysPut", AboveTemplate::kStayPut, {200, 100}, {0, 0}},
        ResizeCase{"LargerQtFollows", AboveTemplate::kFollow, {200, 100}, {200, 100}},
        ResizeCase{"WiderOnlyQtFollowsOnlyInWidth", AboveTemplate::kFollow, {50, 0}, {50, 0}},
        ResizeCase{"SmallerNativeGivesWay", AboveTemplate::kStayPut, {-100, -50}, {-100, -50}},
        ResizeCase{"SmallerQtGivesWay", AboveTemplate::kFollow, {-100, -50}, {-100, -50}},
        ResizeCase{"BelowTheLeastStopsThere", AboveTemplate::kFollow, {-900, -900}, {-325, -180}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClosedCombo, AsHighAsTheToolkitDrawsItWhereThatIsMoreThanAField) {
    const Size full = TemplateClient(kMetrics);
    const int field = DuToY(Main::kFieldHeight, kMetrics.units);
    const int list = DuToY(Main::kDeviceList.rect.height, kMetrics.units);
    for (const int drawn : {0, field - 4, field + 4}) {
        DialogMetrics metrics = kMetrics;
        metrics.closedComboHeight = drawn;
        const std::vector<PlacedControl> placed = LayOutMainDialog(metrics, full);
        EXPECT_EQ(Find(placed, Main::kDeviceList).rect.height, std::max(field, drawn)) << drawn;
        EXPECT_EQ(Find(placed, Main::kDeviceList).windowHeight, list) << drawn;
    }
}

}  // namespace
}  // namespace tavelin::dialog_geometry
