// SPDX-License-Identifier: Apache-2.0
#include "ui/my_msg_list.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/time_of_day.h"

namespace tavelin::ui {
namespace {

using ::testing::ElementsAre;

// Checks how a message log turns one AddMsg call into rows. The text is split at line breaks, the
// rows share one time and the colours of the call's level, subscribers hear which rows were added,
// and RowsText gives rows back as text. Most tests pass a lambda as the time source, so the
// expected times are constants. They then read Rows, m_itemColors or the collected notices. The
// parameterized suites run one body over a table of texts or levels.
std::tm TimeOfDay(int hour, int minute, int second) {
    std::tm time{};
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Leaves the times out and keeps the row order, so that splitting can be compared on the text
// alone.
std::vector<std::string> Texts(const myMsgList& list) {
    std::vector<std::string> texts;
    for (const myMsgList::Row& row : list.Rows()) texts.push_back(row.text);
    return texts;
}

// The name becomes the suffix of the generated test name, so it must be unique within its table
// and hold only letters, digits and underscores.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
};

class AddMsgSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AddMsgSplitting, AddsOneRowPerLine) {
    myMsgList list([] { return TimeOfDay(9, 0, 0); });
    list.AddMsg(2, GetParam().text);
    EXPECT_EQ(Texts(list), GetParam().rows);
    // Colours are looked up by row index, so the two containers must grow together. A missing
    // entry would shift the colours of the rows after it.
    EXPECT_EQ(list.m_itemColors.size(), list.RowCount());
}

// A CR LF pair counts as one break, and so does either character alone. "a\r\n\r\nb" therefore
// gives "a", "", "b"; counting CR and LF separately would give three empty rows in between. A
// break at the end closes its row without opening another, yet an empty text still yields one row.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddMsgSplitting,
    ::testing::Values(
        SplitCase{"OneLine", "Do Erase", {"Do Erase"}},
        SplitCase{"CrLfPair",
                  "Warning! The selected version is NO LONGER SUPPORTED.\r\nPlease select the "
                  "newer firmware version.",
                  {"Warning! The selected version is NO LONGER SUPPORTED.",
                   "Please select the newer firmware version."}},
        SplitCase{"LeadingBlankKept",
                  "Warning! Selected firmware does not apply to the controller.\r\n Please select "
                  "the corresponding firmware.",
                  {"Warning! Selected firmware does not apply to the controller.",
                   " Please select the corresponding firmware."}},
        SplitCase{"TrailingCrLfAddsNoRow", "Update Bin Done!\r\n", {"Update Bin Done!"}},
        SplitCase{"EmptyTextIsOneEmptyRow", "", {""}},
        SplitCase{"LoneLineFeed", "a\nb", {"a", "b"}},
        SplitCase{"LoneCarriageReturn", "a\rb", {"a", "b"}},
        SplitCase{"BlankLineBetween", "a\r\n\r\nb", {"a", "", "b"}},
        SplitCase{"LeadingBreak", "\r\nb", {"", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddMsg, StampsEveryRowOfOneCallWithTheOneTimeReadForIt) {
    int reads = 0;
    myMsgList list([&reads] {
        ++reads;
        // The count is raised before it is used, so the first read gives second 9 and the next one
        // 10. A second read within the first message would show up as 14:05:10 in its later rows.
        return TimeOfDay(14, 5, 8 + reads);
    });

    list.AddMsg(0, "first\r\nsecond\r\nthird");
    list.AddMsg(4, "later");

    EXPECT_EQ(reads, 2);
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(list.RowCount(), 4u);
    EXPECT_EQ(list.Rows()[0], (myMsgList::Row{"14:05:09", "first"}));
    EXPECT_EQ(list.Rows()[1].time, "14:05:09");
    EXPECT_EQ(list.Rows()[2].time, "14:05:09");
    EXPECT_EQ(list.Rows()[3], (myMsgList::Row{"14:05:10", "later"}));
}

// Hours, minutes and seconds are padded to two digits, and midnight is 00, not 24.
TEST(AddMsg, FormatsTheTimeOnTheTwentyFourHourClock) {
    EXPECT_EQ(FormatTimeOfDay(TimeOfDay(0, 0, 0)), "00:00:00");
    EXPECT_EQ(FormatTimeOfDay(TimeOfDay(14, 5, 9)), "14:05:09");
    EXPECT_EQ(FormatTimeOfDay(TimeOfDay(23, 59, 59)), "23:59:59");
}

TEST(AddMsg, DefaultTimeSourceGivesTheTimeOfDay) {
    myMsgList list;
    list.AddMsg(0, "now");
    // The real time cannot be known in advance, so only its form is tested. The value is printed
    // when the check fails.
    EXPECT_TRUE(tavelin::testing::IsTimeOfDay(list.Rows()[0].time)) << list.Rows()[0].time;
}

struct LevelCase {
    const char* name;
    int level;
    item_color colors;
};

class AddMsgColours : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AddMsgColours, ColoursEveryRowOfTheCallByLevel) {
    myMsgList list([] { return TimeOfDay(1, 2, 3); });
    // This row takes index 0, so the message under test fills indexes 1 and 2.
    list.AddMsg(0, "before");
    list.AddMsg(GetParam().level, "one\r\ntwo");

    ASSERT_EQ(list.m_itemColors.size(), 3u);
    EXPECT_EQ(list.m_itemColors[1], GetParam().colors);
    EXPECT_EQ(list.m_itemColors[2], GetParam().colors);
    // A later message must not recolour rows that are already in the list.
    EXPECT_EQ(list.m_itemColors[0], myMsgList::ColorsForLevel(0));
}

constexpr ColorRef kWhite = Rgb(255, 255, 255);
constexpr ColorRef kBlack = Rgb(0, 0, 0);

// Each pair is the background followed by the text colour. Levels outside 0 to 4, here 5 and -1,
// fall back to black on white instead of indexing out of range.
INSTANTIATE_TEST_SUITE_P(Levels, AddMsgColours,
                         ::testing::Values(LevelCase{"Progress", 0, {kWhite, Rgb(0, 0, 192)}},
                                           LevelCase{"Unused1", 1, {kWhite, kBlack}},
                                           LevelCase{"Error", 2, {kWhite, Rgb(255, 0, 0)}},
                                           LevelCase{
                                               "Unused3WhiteOnNavy", 3, {Rgb(0, 0, 128), kWhite}},
                                           LevelCase{"Success", 4, {kWhite, Rgb(0, 128, 0)}},
                                           LevelCase{"Five", 5, {kWhite, kBlack}},
                                           LevelCase{"Negative", -1, {kWhite, kBlack}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddMsg, ColourValuesAreColorRefsWithRedInTheLowByte) {
    EXPECT_EQ(myMsgList::ColorsForLevel(2).text_color, 0x000000FFu);
    // Blue sits in the third byte: 192 is 0xC0, which gives 0x00C00000. Green 128 is 0x80 in the
    // second byte, hence 0x00008000 below.
    EXPECT_EQ(myMsgList::ColorsForLevel(0).text_color, 0x00C00000u);
    EXPECT_EQ(myMsgList::ColorsForLevel(4).text_color, 0x00008000u);
}

TEST(AddMsg, TellsSubscribersWhichRowsArrived) {
    myMsgList list([] { return TimeOfDay(1, 2, 3); });
    std::vector<std::pair<std::size_t, std::size_t>> notices;
    list.Subscribe(
        [&](std::size_t first, std::size_t count) { notices.emplace_back(first, count); });

    list.AddMsg(0, "a");
    list.AddMsg(2, "b\r\nc");

    // There is one notice per call, not per row, holding the first new index and the count. "a"
    // reports 0 and 1; the two-line message that follows starts at index 1 and reports a count of
    // 2.
    EXPECT_THAT(notices, ElementsAre(std::pair<std::size_t, std::size_t>{0, 1},
                                     std::pair<std::size_t, std::size_t>{1, 2}));
}

// A selected row stands for its whole message; nothing selected means the whole log.
TEST(RowsText, GivesWholeMessagesOfTheSelectionOrEverything) {
    myMsgList list([] { return TimeOfDay(14, 5, 9); });
    list.AddMsg(4, "title");
    list.AddMsg(2, "first\r\nsecond");
    list.AddMsg(0, "last");

    // Row 2 is the second line of the message that began at row 1, so row 1 is added although it
    // was not asked for. Row 3 is a message of its own, and the title in row 0 stays out. Each row
    // is written as time, tab, text and a newline.
    EXPECT_EQ(list.RowsText({2, 3}), "14:05:09\tfirst\n14:05:09\tsecond\n14:05:09\tlast\n");
    EXPECT_EQ(list.RowsText({}),
              "14:05:09\ttitle\n14:05:09\tfirst\n14:05:09\tsecond\n14:05:09\tlast\n");
}

}  // namespace
}  // namespace tavelin::ui
