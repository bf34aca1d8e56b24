// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

// Windows opens the controllers through WinUSB: there is no udev rule to offer.
TEST(CliWindowsTest, OffersNoUdevRule) {
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("update"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("udev-rule"), std::string::npos) << help.out;
    EXPECT_EQ(RunCli({"udev-rule"}).exitCode, 2);
}

// With no controller bound to WinUSB (under Wine: none at all), a scan tells what to check
// on Windows.
TEST(CliWindowsTest, EmptyScanPointsToTheWinUsbBinding) {
    const CliRun run = RunCli({"list"});
    EXPECT_EQ(run.exitCode, 4) << run.err;  // none found
    for (const char* part :
         {"no controller found", "Device Manager", "WinUSB",
          "\"When no controller is found\" in windows.txt beside the programs"}) {
        EXPECT_NE(run.err.find(part), std::string::npos) << part << " in " << run.err;
    }
}

}  // namespace
}  // namespace tavelin::cli::test
