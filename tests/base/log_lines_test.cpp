// SPDX-License-Identifier: Apache-2.0
#include "base/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin {
namespace {

// Feeds short texts to SplitLogLines and compares the complete list of rows, so a surplus or
// missing row fails just like wrong text. A carriage return with line feed ends one line, and so
// does either character alone. A break at the end adds no row, yet an empty text still gives one
// empty row.
struct SplitRow {
    const char* name;
    const char* text;
    std::vector<std::string> rows;
};

class SplitLogLinesTest : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SplitLogLinesTest, GivesOneRowPerLine) {
    EXPECT_EQ(SplitLogLines(GetParam().text), GetParam().rows);
}

// In "a\r\n\r\nb" the first pair ends "a" and the second ends an empty line, which gives three
// rows; four separate breaks would give five.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitLogLinesTest,
    ::testing::Values(
        SplitRow{"SingleLine", "Do Erase", {"Do Erase"}}, SplitRow{"Empty", "", {""}},
        SplitRow{"TwoLines",
                 "Warning! The selected version is NO LONGER SUPPORTED.\r\nPlease select the newer "
                 "firmware version.",
                 {"Warning! The selected version is NO LONGER SUPPORTED.",
                  "Please select the newer firmware version."}},
        SplitRow{"LeadingBlankKept",
                 "Warning! Selected firmware does not apply to the controller.\r\n Please select "
                 "the corresponding firmware.",
                 {"Warning! Selected firmware does not apply to the controller.",
                  " Please select the corresponding firmware."}},
        SplitRow{"TrailingPairAddsNoRow", "Done\r\n", {"Done"}},
        SplitRow{"EmptyLineBetween", "a\r\n\r\nb", {"a", "", "b"}},
        SplitRow{"LoneLineFeed", "a\nb", {"a", "b"}},
        SplitRow{"LoneCarriageReturn", "a\rb", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin
