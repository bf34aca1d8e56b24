// SPDX-License-Identifier: Apache-2.0
#include "cli/terminal_progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "cli/countdown_clock.h"

namespace tavelin::cli {
namespace {

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

// Two passes of two 128-byte blocks, as the flash passes drive the bar.
void DriveTwoPasses(TerminalProgressBar& bar) {
    for (const char* pass : {"Do Erase", "Do Program"}) {
        bar.SetLabel(pass);
        bar.SetRange(0, 256);
        bar.SetStep(128);
        bar.StepIt();
        bar.StepIt();
    }
    bar.EndLine();
}

TEST(TerminalProgressBarTest, DrawsOneFinishedBarPerPass) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    TerminalProgressBar bar(out, true);
    DriveTwoPasses(bar);
    const std::string text = Contents(out);
    std::fclose(out);

    const std::size_t lineEnd = text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << text;
    const std::string first = text.substr(0, lineEnd);
    const std::string second = text.substr(lineEnd + 1);
    EXPECT_NE(first.find("Do Erase"), std::string::npos) << first;
    EXPECT_NE(first.rfind("100%"), std::string::npos) << first;
    EXPECT_NE(second.find("Do Program"), std::string::npos) << second;
    EXPECT_EQ(second.back(), '\n');
    EXPECT_EQ(second.find('\n'), second.size() - 1) << "exactly one line per pass";
}

TEST(TerminalProgressBarTest, DisabledBarWritesNothing) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    TerminalProgressBar bar(out, false);
    DriveTwoPasses(bar);
    EXPECT_EQ(Contents(out), "");
    std::fclose(out);
}

// What the terminal shows after each carriage return: the successive drawings of one line.
std::vector<std::string> Drawings(const std::string& text) {
    std::vector<std::string> drawings;
    std::string current;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!current.empty()) drawings.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) drawings.push_back(current);
    return drawings;
}

// The bar never reaches the terminal's last column (where it would wrap), at any width, and
// still shows the percentage where no bar fits.
TEST(TerminalProgressBarTest, FitsTheTerminalsWidth) {
    struct Row {
        int columns;
        std::size_t longest;  // the widest drawing allowed
        bool hasBar;
    };
    for (const Row row :
         {Row{120, 60, true}, Row{80, 60, true}, Row{50, 49, true}, Row{26, 25, true},
          Row{24, 23, false}, Row{10, 9, false}, Row{0, 60, true}}) {
        SCOPED_TRACE(row.columns);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        TerminalProgressBar bar(out, true, [&] { return row.columns; });
        DriveTwoPasses(bar);
        const std::string text = Contents(out);
        std::fclose(out);
        const std::vector<std::string> drawings = Drawings(text);
        ASSERT_FALSE(drawings.empty());
        for (const std::string& drawing : drawings) EXPECT_LE(drawing.size(), row.longest);
        EXPECT_EQ(drawings.back().find('[') != std::string::npos, row.hasBar) << drawings.back();
        EXPECT_NE(drawings.back().find("100%"), std::string::npos) << drawings.back();
    }
}

// A window made narrower mid-pass gets the bar redrawn at its new width at once, and the
// blanks that clear the longer drawing stop short of the new last column.
TEST(TerminalProgressBarTest, FollowsAResize) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    int columns = 100;
    TerminalProgressBar bar(out, true, [&] { return columns; });
    bar.SetLabel("Do Program");
    bar.SetRange(0, 1000);
    bar.SetStep(1);
    bar.StepIt();
    columns = 40;
    bar.StepIt();  // the same percentage: drawn again only because the width changed
    bar.EndLine();
    const std::string text = Contents(out);
    std::fclose(out);
    const std::vector<std::string> drawings = Drawings(text);
    ASSERT_EQ(drawings.size(), 2u) << text;
    EXPECT_GT(drawings[0].size(), 39u);
    EXPECT_LE(drawings[1].size(), 39u) << drawings[1];
    EXPECT_NE(drawings[1].find("0%"), std::string::npos) << drawings[1];
}

// A long wait counts down second by second on one line, which is cleared before the next
// output; the inner clock sleeps exactly as long as asked.
TEST(CountdownClockTest, CountsALongWaitDownAndClearsItsLine) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    VirtualClock inner;
    TerminalProgressBar bar(out, true, [] { return 80; });
    CountdownClock clock(inner, bar);
    clock.SleepMs(7000);
    EXPECT_EQ(inner.PeekUs(), 7'000'000u);
    const std::string text = Contents(out);
    std::fclose(out);
    EXPECT_NE(text.find("waiting for the controller: 7 s"), std::string::npos) << text;
    EXPECT_NE(text.find("waiting for the controller: 1 s"), std::string::npos) << text;
    EXPECT_EQ(text.find("0 s"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "the wait leaves no line behind";
    EXPECT_EQ(text.back(), '\r');
    EXPECT_EQ(Drawings(text).back().find_first_not_of(' '), std::string::npos)
        << "the last drawing blanks the wait's text";
}

TEST(CountdownClockTest, ShortWaitsAndAnOffBarPassStraightThrough) {
    for (const bool enabled : {true, false}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        VirtualClock inner;
        TerminalProgressBar bar(out, enabled, [] { return 80; });
        CountdownClock clock(inner, bar);
        clock.SleepMs(512);
        if (!enabled) clock.SleepMs(7000);
        EXPECT_EQ(inner.PeekUs(), enabled ? 512'000u : 7'512'000u);
        EXPECT_EQ(Contents(out), "");
        std::fclose(out);
    }
}

}  // namespace
}  // namespace tavelin::cli
