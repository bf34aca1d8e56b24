// SPDX-License-Identifier: Apache-2.0
#include "ui/x_message_box_buttons.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavelin::ui {
namespace {

using Shown = std::vector<std::pair<std::string, int>>;

Shown ShownFor(std::uint32_t style, const std::string& custom) {
    XMsgBoxParams params;
    params.customButtons = custom;
    Shown shown;
    for (const XmbButton& button : XmbButtonsFor(style, params))
        shown.emplace_back(button.caption, button.id);
    return shown;
}

struct ButtonsCase {
    const char* name;
    std::uint32_t style;
    std::string custom;
    Shown expected;
    int escape;
};

class XmbButtonsTest : public ::testing::TestWithParam<ButtonsCase> {};

TEST_P(XmbButtonsTest, ShowsTheButtonsAndAnswersEscape) {
    const ButtonsCase& c = GetParam();
    EXPECT_EQ(ShownFor(c.style, c.custom), c.expected);
    XMsgBoxParams params;
    params.customButtons = c.custom;
    EXPECT_EQ(XmbEscapeResult(XmbButtonsFor(c.style, params)), c.escape);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, XmbButtonsTest,
    ::testing::Values(
        ButtonsCase{"LoneOkEscapesAsOk", kXmbNoResourceCaptions | kMbOk, "", {{"OK", 1}}, kIdOk},
        ButtonsCase{"OkCancel", 0x1, "", {{"OK", 1}, {"Cancel", 2}}, kIdCancel},
        ButtonsCase{
            "AbortRetryIgnore", 0x2, "", {{"&Abort", 3}, {"&Retry", 4}, {"&Ignore", 5}}, kIdCancel},
        ButtonsCase{"YesNoCancel", 0x3, "", {{"&Yes", 6}, {"&No", 7}, {"Cancel", 2}}, kIdCancel},
        ButtonsCase{"YesNoEscapesAsCancel", 0x4, "", {{"&Yes", 6}, {"&No", 7}}, kIdCancel},
        ButtonsCase{"RetryCancel", 0x5, "", {{"&Retry", 4}, {"Cancel", 2}}, kIdCancel},
        // The custom captions replace the style's buttons; Escape is never CONFIRM.
        ButtonsCase{"CustomFrom23",
                    0x1 | kMbDefButton2,
                    "Cancel\nCONFIRM",
                    {{"Cancel", 23}, {"CONFIRM", 24}},
                    kIdCancel},
        ButtonsCase{"LoneCustomOkIsNoOk", 0, "OK", {{"OK", 23}}, kIdCancel},
        ButtonsCase{"AtMostFour",
                    0,
                    "a\nb\nc\nd\ne",
                    {{"a", 23}, {"b", 24}, {"c", 25}, {"d", 26}},
                    kIdCancel},
        ButtonsCase{
            "EmptyLinesKeepTheirPlace", 0, "\nb\n", {{"", 23}, {"b", 24}, {"", 25}}, kIdCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmbDefaultButtonIndex, CountsCustomButtonsAndStopsAtTheLast) {
    constexpr std::uint32_t kDefButton3 = 0x200;
    constexpr std::uint32_t kDefButton4 = 0x300;
    EXPECT_EQ(XmbDefaultButtonIndex(kMbIconExclamation, 2), 0u);
    EXPECT_EQ(XmbDefaultButtonIndex(kMbDefButton2 | kMbIconExclamation, 2), 1u);
    EXPECT_EQ(XmbDefaultButtonIndex(kDefButton3, 3), 2u);
    EXPECT_EQ(XmbDefaultButtonIndex(kDefButton4, 2), 1u);
    EXPECT_EQ(XmbDefaultButtonIndex(kMbDefButton2, 1), 0u);
}

TEST(XmbIconFor, ReadsTheIconBitsOnly) {
    EXPECT_EQ(XmbIconFor(kXmbNoResourceCaptions | kMbOk), XmbIcon::None);
    EXPECT_EQ(XmbIconFor(0x10 | 0x1), XmbIcon::Stop);
    EXPECT_EQ(XmbIconFor(0x20 | kMbDefButton2), XmbIcon::Question);
    EXPECT_EQ(XmbIconFor(kXmbNoResourceCaptions | kMbDefButton2 | kMbIconExclamation),
              XmbIcon::Exclamation);
    EXPECT_EQ(XmbIconFor(0x40), XmbIcon::Information);
}

}  // namespace
}  // namespace tavelin::ui
