// SPDX-License-Identifier: Apache-2.0
// When tavelin-cli.exe keeps its console open for the user to read: only on a console Windows
// made for it alone (a double-click), never in a command prompt or a script, which would hang
// waiting for an Enter nobody presses.

#include "cli/console_start.h"

#include <gtest/gtest.h>

namespace tavelin::cli {
namespace {

struct StartRow {
    const char* how;
    ConsoleFacts facts;
    bool ownConsole;
};

const StartRow kStarts[] = {
    {"double-click in Explorer", {1, true, true}, true},
    {"command prompt", {2, true, true}, false},
    {"command prompt, a program between", {3, true, true}, false},
    {"no console (a service, a detached run)", {0, false, false}, false},
    {"own console, output to a file", {1, true, false}, false},
    {"own console, input from a file", {1, false, true}, false},
};

TEST(ConsoleStart, OnlyAConsoleOfItsOwnIsKeptOpen) {
    for (const StartRow& row : kStarts) {
        EXPECT_EQ(IsOwnConsole(row.facts), row.ownConsole) << row.how;
    }
}

}  // namespace
}  // namespace tavelin::cli
