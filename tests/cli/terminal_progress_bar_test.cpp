// SPDX-License-Identifier: Apache-2.0
#include "cli/terminal_progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace tavelin::cli
