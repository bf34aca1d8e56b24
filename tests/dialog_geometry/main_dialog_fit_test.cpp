// SPDX-License-Identifier: Apache-2.0
// The main dialog fitted to small and large screens at every usual scale, on metrics and
// frames as Wine's dialog manager measures them for the template's font.
#include "dialog_geometry/main_dialog_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavelin::dialog_geometry {
namespace {

namespace Main = templates::main_dialog;

// The template font's metrics and the dialog frame as measured under Wine at four scales.
struct Measured {
    // The base units across and down, then the pixel width of the path label's text in that font.
    DialogMetrics metrics;
    // Border widths in pixels: left, top with the caption, right, bottom. At 96 dpi they add 4 + 4
    // = 8 to the width and 23 + 4 = 27 to the height.
    Frame frame;
};
// Keyed by dpi. The tests look frames up with `at`, which throws for a missing key, so a case may
// use just these four scales for its monitor.
const std::map<int, Measured> kMeasured = {
    {96, {{{13, 24}, 138}, {4, 23, 4, 4}}},
    {120, {{{17, 31}, 181}, {4, 28, 4, 4}}},
    {144, {{{20, 38}, 210}, {5, 33, 5, 5}}},
    {192, {{{26, 50}, 282}, {5, 42, 5, 5}}},
};

// Adding 95 before the integer division rounds up, and exact results stay as they are: 13 at 110
// dpi is (1430 + 95) / 96 = 15. It holds for values that are not negative.
int CeilScale(int value96, int dpi) {
    return (value96 * dpi + 95) / 96;
}

// A font made for a dpi between the measured ones: its metrics scaled from 96 dpi, rounded
// up, so that the model is never kinder than a real font.
DialogMetrics MeasureModel(int dpi) {
    const auto found = kMeasured.find(dpi);
    if (found != kMeasured.end()) return found->second.metrics;
    const DialogMetrics at96 = kMeasured.at(96).metrics;
    // At 110 dpi this gives units of 15 x 28 and a label width of 159, from 14.9, 27.5 and 158.1.
    return {{CeilScale(at96.units.x, dpi), CeilScale(at96.units.y, dpi)},
            CeilScale(at96.pathLabelTextWidth, dpi)};
}

// Compares addresses, not ids, so the argument must be the template's own object and not a copy.
// The result refers into `controls`, which has to outlive it. A missing control throws, which
// fails the test.
const PlacedControl& Find(const std::vector<PlacedControl>& controls,
                          const templates::Control& control) {
    for (const PlacedControl& placed : controls)
        if (placed.control == &control) return placed;
    throw std::logic_error("control not laid out");
}

std::string Name(const PlacedControl& placed) {
    return std::string(placed.control->id) + " \"" + std::string(placed.control->text) + "\"";
}

struct ScreenCase {
    const char* name;
    // In desktop coordinates without the task bar; it may start away from 0, 0 and have a negative
    // left edge.
    Rect workArea;
    // The monitor's scale, which must be a key of kMeasured.
    int dpi;
};

class FitOnScreen : public ::testing::TestWithParam<ScreenCase> {};

// Checks what must hold at any size and scale, whichever way the window was made to fit. The next
// test runs on the same rows and checks which way was taken.
TEST_P(FitOnScreen, FrameInsideTheWorkAreaAndNoControlOutsideOrOverlapping) {
    const ScreenCase& screen = GetParam();
    const Frame frame = kMeasured.at(screen.dpi).frame;
    // No frame is suggested, so the window is centred. The measuring function is passed in because
    // the fit may have to ask for metrics at a dpi below the monitor's.
    const MainDialogFit fit =
        FitMainDialog(screen.dpi, frame, screen.workArea, std::nullopt, MeasureModel);

    EXPECT_TRUE(fit.placement.fits);
    EXPECT_TRUE(Contains(screen.workArea, fit.placement.frame));
    EXPECT_EQ(fit.placement.frame.width, fit.placement.client.width + frame.Width());
    EXPECT_EQ(fit.placement.frame.height, fit.placement.client.height + frame.Height());
    // Centred: the margins on either side differ by the rounding at most.
    const Rect& f = fit.placement.frame;
    const Rect& w = screen.workArea;
    // An odd number of spare pixels cannot be halved, which leaves one margin a pixel wider.
    EXPECT_LE(std::abs((f.left - w.left) - (w.Right() - f.Right())), 1);
    EXPECT_LE(std::abs((f.top - w.top) - (w.Bottom() - f.Bottom())), 1);

    // Control rectangles are relative to the client area, so they are held against one that starts
    // at 0, 0 and not against the frame on the screen.
    const Rect client{0, 0, fit.placement.client.width, fit.placement.client.height};
    for (const PlacedControl& a : fit.controls) {
        EXPECT_TRUE(Contains(client, a.rect)) << Name(a);
        EXPECT_GT(a.rect.width, 0) << Name(a);
        EXPECT_GT(a.rect.height, 0) << Name(a);
        for (const PlacedControl& b : fit.controls) {
            // Both are elements of one vector, so comparing addresses takes a pair once and leaves
            // out a control with itself. Hidden controls may lie over others: in the 96 dpi
            // template OK begins at 1043, 174, inside the path box that spans 433 to 1131 across
            // and 153 to 189 down.
            if (&a < &b && a.visible && b.visible) {
                EXPECT_FALSE(Overlap(a.rect, b.rect)) << Name(a) << " over " << Name(b);
            }
        }
    }
}

// Three results are possible, each with its own checks: the full template, a smaller window with
// the same fonts, or smaller fonts. The first and last return early.
TEST_P(FitOnScreen, TemplateLayoutWhereItFitsElseTheFieldsAndTheLogGiveWay) {
    const ScreenCase& screen = GetParam();
    const Measured& measured = kMeasured.at(screen.dpi);
    const MainDialogFit fit =
        FitMainDialog(screen.dpi, measured.frame, screen.workArea, std::nullopt, MeasureModel);
    const Size full = TemplateClient(measured.metrics);
    // The work area less the frame. On 1024 x 768 at 96 dpi that is 1016 x 741, while the
    // template's log alone reaches to 23 + 1115 = 1138, so there the window must shrink.
    const Size room = Room(screen.workArea, measured.frame);
    const bool templateFits = full.width <= room.width && full.height <= room.height;
    // The reference for the comparisons below: the template at its full size with the monitor's
    // own fonts, whether or not it fits.
    const std::vector<PlacedControl> asTemplate = LayOutMainDialog(measured.metrics, full);

    if (templateFits) {
        EXPECT_EQ(fit.dpi, screen.dpi);
        EXPECT_EQ(fit.placement.client, full);
        // Both lists come from the same template in the same order, so controls can be paired by
        // index.
        for (std::size_t i = 0; i < fit.controls.size(); ++i)
            EXPECT_EQ(fit.controls[i].rect, asTemplate[i].rect) << Name(fit.controls[i]);
        return;
    }
    // Smaller than the template: only where a side has no room.
    EXPECT_EQ(fit.placement.client.width<full.width, full.width> room.width);
    EXPECT_EQ(fit.placement.client.height<full.height, full.height> room.height);
    if (fit.dpi != screen.dpi) {
        // Not even the smallest window fits at the monitor's scale: the fonts are made smaller.
        EXPECT_LT(fit.dpi, screen.dpi);
        // Too large on one side is enough to call for smaller fonts, while afterwards both sides
        // have to fit.
        const Size least = MinimumClient(measured.metrics);
        EXPECT_TRUE(least.width > room.width || least.height > room.height);
        const Size leastNow = MinimumClient(fit.metrics);
        EXPECT_TRUE(leastNow.width <= room.width && leastNow.height <= room.height);
        // The reference layout was made with the monitor's fonts, so its pixel positions say
        // nothing about a window with smaller ones.
        return;
    }
    // The buttons keep their size and place; the log and the fields shrink; the progress bar
    // keeps its distance from the bottom edge.
    const std::vector<PlacedControl>& now = fit.controls;
    for (const auto* fixed : {&Main::kScanDevice, &Main::kBrowse, &Main::kStartUpdate,
                              &Main::kDeviceListLabel, &Main::kFwVersionLabel})
        EXPECT_EQ(Find(now, *fixed).rect, Find(asTemplate, *fixed).rect) << fixed->text;
    // Zero or negative: what the client area lost against the template. A side that had room gives
    // 0, and the checks below then expect no change on it.
    const int dw = fit.placement.client.width - full.width;
    const int dh = fit.placement.client.height - full.height;
    // The fields give up the whole lost width at their right edge; the left edge stays lined up
    // with the labels.
    for (const auto* field : {&Main::kDeviceList, &Main::kFwVersion, &Main::kBinPath}) {
        EXPECT_EQ(Find(now, *field).rect.width, Find(asTemplate, *field).rect.width + dw)
            << field->id;
        EXPECT_EQ(Find(now, *field).rect.left, Find(asTemplate, *field).rect.left) << field->id;
    }
    // The log takes up the loss in both directions, which is what lets the buttons above it keep
    // their size.
    const Rect log = Find(now, Main::kMsgList).rect;
    EXPECT_EQ(log.Extent(), (Size{Find(asTemplate, Main::kMsgList).rect.width + dw,
                                  Find(asTemplate, Main::kMsgList).rect.height + dh}));
    const Rect progress = Find(now, Main::kProgress).rect;
    // The bar sits directly under the log, as in the template at 96 dpi, where the log ends at 237
    // + 354 = 591 and the bar begins there. It moves up by what the log loses.
    EXPECT_EQ(progress.top, log.Bottom());
    EXPECT_EQ(fit.placement.client.height - progress.Bottom(),
              full.height - Find(asTemplate, Main::kProgress).rect.Bottom());
}

// These three are whole screens without a task bar, starting at 0, 0.
constexpr Rect kSmall{0, 0, 1024, 768};
constexpr Rect kLaptop{0, 0, 1366, 768};
constexpr Rect kFullHd{0, 0, 1920, 1080};
// A second monitor left of the first, with a task bar at its bottom.
constexpr Rect kLeftMonitor{-1366, 0, 1366, 728};
// A second monitor right of a full-HD one, with a task bar at its top.
constexpr Rect kRightMonitorBarOnTop{1920, 40, 1366, 728};

// Small120, Small144, Small192 and Laptop192 reach the branch with smaller fonts, as the rows of
// LowerDpi show for the same screens. Small96 keeps its fonts and shrinks the window.
INSTANTIATE_TEST_SUITE_P(
    WorkAreas, FitOnScreen,
    ::testing::Values(ScreenCase{"Small96", kSmall, 96}, ScreenCase{"Small120", kSmall, 120},
                      ScreenCase{"Small144", kSmall, 144}, ScreenCase{"Small192", kSmall, 192},
                      ScreenCase{"Laptop96", kLaptop, 96}, ScreenCase{"Laptop120", kLaptop, 120},
                      ScreenCase{"Laptop144", kLaptop, 144}, ScreenCase{"Laptop192", kLaptop, 192},
                      ScreenCase{"FullHd96", kFullHd, 96}, ScreenCase{"FullHd120", kFullHd, 120},
                      ScreenCase{"FullHd144", kFullHd, 144}, ScreenCase{"FullHd192", kFullHd, 192},
                      ScreenCase{"LeftMonitor120", kLeftMonitor, 120},
                      ScreenCase{"RightMonitorBarOnTop96", kRightMonitorBarOnTop, 96},
                      ScreenCase{"RightMonitorBarOnTop192", kRightMonitorBarOnTop, 192}),
    [](const auto& info) { return std::string(info.param.name); });

// True when a client area of size `least` fits with its frame; a side that matches the room
// exactly still fits.
bool FitsRoom(Size least, const Rect& workArea, const Frame& frame) {
    const Size room = Room(workArea, frame);
    return least.width <= room.width && least.height <= room.height;
}

// Where not even the smallest window fits at the monitor's scale: the largest dpi at which it
// does, found on the model by trying every dpi downwards.
struct LowerDpiCase {
    const char* name;
    Rect workArea;
    int dpi;
    // Equal to `dpi` when the smallest window already fits at the monitor's scale.
    int largestFitting;
};

class LowerDpi : public ::testing::TestWithParam<LowerDpiCase> {};

TEST_P(LowerDpi, TheFontsAreMadeForTheLargestDpiAtWhichTheWindowFits) {
    const LowerDpiCase& row = GetParam();
    // The frame stays the monitor's even when the fonts are made for a lower dpi, so the room does
    // not change while the dpi is searched.
    const Frame frame = kMeasured.at(row.dpi).frame;
    const MainDialogFit fit =
        FitMainDialog(row.dpi, frame, row.workArea, std::nullopt, MeasureModel);
    EXPECT_EQ(fit.dpi, row.largestFitting);
    EXPECT_TRUE(fit.placement.fits);
    EXPECT_TRUE(FitsRoom(MinimumClient(MeasureModel(fit.dpi)), row.workArea, frame));
    // One dpi more must be too large, or the result would not be the largest. At the monitor's own
    // dpi there is nothing higher to try.
    if (fit.dpi < row.dpi) {
        EXPECT_FALSE(FitsRoom(MinimumClient(MeasureModel(fit.dpi + 1)), row.workArea, frame));
    }
}

// The limits lie where a rounded unit steps up. On the small screen the horizontal unit is 15 at
// 110 dpi and 16 at 111; on the laptop the vertical unit is 38 at 152 dpi and 39 at 153. The three
// small rows share 110 because their room differs just by a few frame pixels.
INSTANTIATE_TEST_SUITE_P(SmallScreens, LowerDpi,
                         ::testing::Values(LowerDpiCase{"Small120", kSmall, 120, 110},
                                           LowerDpiCase{"Small144", kSmall, 144, 110},
                                           LowerDpiCase{"Small192", kSmall, 192, 110},
                                           LowerDpiCase{"Laptop144FitsAsItIs", kLaptop, 144, 144},
                                           LowerDpiCase{"Laptop192", kLaptop, 192, 152}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a move to another monitor (at 96 dpi, where the window fits): the frame the system
// suggests, kept inside a work area that does not start at 0, 0.
struct MonitorChangeCase {
    const char* name;
    Rect workArea;
    // The outer frame in desktop coordinates, as is `expected`; the client area is smaller by the
    // borders.
    Rect suggested;
    Rect expected;
};

class AfterAMonitorChange : public ::testing::TestWithParam<MonitorChangeCase> {};

// A frame past an edge is moved by the excess and keeps its size. The left monitor's right edge is
// 0, so -600 + 1000 = 400 too far puts the left edge at -1000. With the bar on top the area ends
// at 40 + 728 = 768, so a frame of height 600 starts at 168 at the lowest.
TEST_P(AfterAMonitorChange, TheSuggestedFrameKeptInsideTheWorkArea) {
    const MonitorChangeCase& row = GetParam();
    const Frame frame = kMeasured.at(96).frame;
    // The suggestion takes the place of centring, so an allowed frame must come back unchanged.
    const MainDialogFit fit = FitMainDialog(96, frame, row.workArea, row.suggested, MeasureModel);
    EXPECT_EQ(fit.dpi, 96);
    EXPECT_TRUE(fit.placement.fits);
    EXPECT_EQ(fit.placement.frame, row.expected);
    const Rect client{0, 0, fit.placement.client.width, fit.placement.client.height};
    // The client area has to follow the final frame and not the suggested one: 1000 x 600 leaves
    // 992 x 573, and the grown 837 x 480 leaves 829 x 453.
    EXPECT_EQ(client.Extent(),
              (Size{row.expected.width - frame.Width(), row.expected.height - frame.Height()}));
    // Matters most in the row that grows to the minimum, where the controls have the least room.
    for (const PlacedControl& placed : fit.controls)
        EXPECT_TRUE(Contains(client, placed.rect)) << Name(placed);
}

// The smallest window at 96 dpi is 829 x 453 inside, 837 x 480 with its frame.
INSTANTIATE_TEST_SUITE_P(
    Suggestions, AfterAMonitorChange,
    ::testing::Values(MonitorChangeCase{"InsideTheLeftMonitorIsTaken",
                                        kLeftMonitor,
                                        {-1300, 50, 1000, 600},
                                        {-1300, 50, 1000, 600}},
                      MonitorChangeCase{"PastTheLeftMonitorsLeftEdgeMovesRight",
                                        kLeftMonitor,
                                        {-1500, 50, 1000, 600},
                                        {-1366, 50, 1000, 600}},
                      MonitorChangeCase{"PastTheLeftMonitorsRightEdgeMovesLeft",
                                        kLeftMonitor,
                                        {-600, 50, 1000, 600},
                                        {-1000, 50, 1000, 600}},
                      MonitorChangeCase{"OverTheTopTaskBarMovesDown",
                                        kRightMonitorBarOnTop,
                                        {2000, 10, 1000, 600},
                                        {2000, 40, 1000, 600}},
                      MonitorChangeCase{"BelowTheBottomMovesUp",
                                        kRightMonitorBarOnTop,
                                        {2000, 500, 1000, 600},
                                        {2000, 168, 1000, 600}},
                      MonitorChangeCase{"BelowTheMinimumGrowsWhereItIs",
                                        kLeftMonitor,
                                        {-1300, 50, 400, 300},
                                        {-1300, 50, 837, 480}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the system's dialog manager puts each control of the template (Wine, 96 and 144 dpi):
// left, top, width, height; combo boxes by left, top and width, their closed height being
// the font's. The path label and box are where the layout moves them.
struct ManagerCase {
    const char* name;
    int dpi;
    // Pointers to the template's own controls, as Find looks them up by address.
    std::vector<std::pair<const templates::Control*, Rect>> rects;
};

class TemplateSize : public ::testing::TestWithParam<ManagerCase> {};

TEST_P(TemplateSize, EveryControlIsWhereTheDialogManagerPutsIt) {
    const ManagerCase& row = GetParam();
    const DialogMetrics metrics = kMeasured.at(row.dpi).metrics;
    // At exactly the template's client size nothing has to give way, so the positions are those of
    // the template, apart from the path label and box that the layout moves.
    const std::vector<PlacedControl> placed = LayOutMainDialog(metrics, TemplateClient(metrics));
    // A control added to the layout without a measured rectangle here fails at this line instead
    // of going unchecked.
    ASSERT_EQ(placed.size(), row.rects.size());
    for (const auto& [control, expected] : row.rects) {
        Rect rect = Find(placed, *control).rect;
        // The closed height of a combo box comes from its font and not from the template, so the
        // measured height is put in and the comparison covers left, top and width.
        if (control == &Main::kDeviceList || control == &Main::kBuiltinBin)
            rect.height = expected.height;
        EXPECT_EQ(rect, expected) << control->id << " " << control->text;
    }
}

// The two scales have base units of 13 x 24 and 20 x 38, so both rounding and the measured label
// width differ between the rows.
INSTANTIATE_TEST_SUITE_P(
    Wine, TemplateSize,
    ::testing::Values(ManagerCase{"At96",
                                  96,
                                  {{&Main::kOk, {1043, 174, 81, 21}},
                                   {&Main::kCancel, {1043, 591, 81, 21}},
                                   {&Main::kMsgList, {23, 237, 1115, 354}},
                                   {&Main::kScanDevice, {23, 21, 211, 30}},
                                   {&Main::kDeviceList, {286, 66, 845, 32}},
                                   {&Main::kBrowse, {23, 153, 211, 30}},
                                   {&Main::kStartUpdate, {23, 195, 211, 30}},
                                   {&Main::kDeviceListLabel, {23, 72, 244, 24}},
                                   {&Main::kFwVersionLabel, {23, 108, 247, 24}},
                                   {&Main::kBinPathLabel, {286, 156, 140, 24}},
                                   {&Main::kBinPath, {433, 153, 698, 36}},
                                   {&Main::kFwVersion, {286, 105, 845, 36}},
                                   {&Main::kProgress, {23, 591, 1115, 21}},
                                   {&Main::kBuiltinBin, {605, 21, 52, 32}}}},
                      ManagerCase{"At144",
                                  144,
                                  {{&Main::kOk, {1605, 276, 125, 33}},
                                   {&Main::kCancel, {1605, 936, 125, 33}},
                                   {&Main::kMsgList, {35, 375, 1715, 561}},
                                   {&Main::kScanDevice, {35, 33, 325, 48}},
                                   {&Main::kDeviceList, {440, 105, 1300, 46}},
                                   {&Main::kBrowse, {35, 242, 325, 48}},
                                   {&Main::kStartUpdate, {35, 309, 325, 48}},
                                   {&Main::kDeviceListLabel, {35, 114, 375, 38}},
                                   {&Main::kFwVersionLabel, {35, 171, 380, 38}},
                                   {&Main::kBinPathLabel, {440, 247, 212, 38}},
                                   {&Main::kBinPath, {662, 242, 1078, 57}},
                                   {&Main::kFwVersion, {440, 166, 1300, 57}},
                                   {&Main::kProgress, {35, 936, 1715, 33}},
                                   {&Main::kBuiltinBin, {930, 33, 80, 46}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// After a move to another monitor: the suggested frame where the work area allows it.
struct SuggestedCase {
    const char* name;
    Rect suggested;
    Rect expected;
};

// Tests the placement alone, without fonts or layout, so the minimum can be a round number.
class MovedToAnotherMonitor : public ::testing::TestWithParam<SuggestedCase> {};

// Adds 8 to the width and 27 to the height of a client area.
constexpr Frame kFrame{4, 23, 4, 4};
// A client size. With the frame it is 808 x 477, which is what the row below the minimum grows to.
constexpr Size kMinimum{800, 450};

// The size is brought between the minimum and the work area, and the position follows from it. A
// height of 900 is cut to 768; a width of 1000 at left 900 would end at 1900, so it moves to 1366
// - 1000 = 366.
TEST_P(MovedToAnotherMonitor, TakesTheSuggestionKeptInsideTheWorkArea) {
    const SuggestedCase& row = GetParam();
    const Placement placement = PlaceSuggested(row.suggested, kMinimum, kFrame, kLaptop);
    EXPECT_TRUE(placement.fits);
    EXPECT_EQ(placement.frame, row.expected);
    // Derived from the expected frame, so a cut or a growth has to reach the client area as well.
    EXPECT_EQ(placement.client,
              (Size{row.expected.width - kFrame.Width(), row.expected.height - kFrame.Height()}));
}

INSTANTIATE_TEST_SUITE_P(
    Suggestions, MovedToAnotherMonitor,
    ::testing::Values(
        SuggestedCase{"InsideIsTaken", {100, 50, 1000, 600}, {100, 50, 1000, 600}},
        SuggestedCase{"OverTheRightEdgeMovesIn", {900, 50, 1000, 600}, {366, 50, 1000, 600}},
        SuggestedCase{"AboveTheTopMovesDown", {10, -40, 1000, 600}, {10, 0, 1000, 600}},
        SuggestedCase{"TallerThanTheAreaIsCut", {0, 0, 1000, 900}, {0, 0, 1000, 768}},
        SuggestedCase{"BelowTheMinimumGrows", {20, 20, 300, 200}, {20, 20, 808, 477}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin::dialog_geometry
