// SPDX-License-Identifier: Apache-2.0
// Commands run for their output fail when it cannot be written: a rule redirected into a
// file on a full disk must not leave an empty file behind an exit code of 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_process.h"
#include "process_spawn.h"

namespace tavelin::cli::test {
namespace {

constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kWriteError = "tavelin-cli: could not write the output to stdout";

struct OutputRow {
    const char* name;
    std::vector<std::string> args;  // SCENARIO, IMAGE and OLDER stand for the fixtures
    int exitCode;                   // with stdout on /dev/full
};

class CliOutputErrorTest : public ::testing::TestWithParam<OutputRow> {};

// udev-rule exists only in a build with libusb.
bool HasUdevRule() {
    return RunCli({"udev-rule"}).exitCode == 0;
}

TEST_P(CliOutputErrorTest, OnAFullDiskFailsWithOneLine) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    if (GetParam().args.front() == "udev-rule" && !HasUdevRule())
        GTEST_SKIP() << "built without libusb";
    const ScenarioFile scenario(kOneTern);
    std::vector<std::string> argv{TAVELIN_CLI_PATH};
    for (const std::string& arg : GetParam().args)
        argv.push_back(arg == "SCENARIO" ? scenario.Path()
                       : arg == "IMAGE"  ? Sample("tern_v1.3.bin")
                       : arg == "OLDER"  ? Sample("tern_v1.1.bin")
                                         : arg);
    const std::filesystem::path err = scenario.Dir() / "err";
    const SpawnResult result = SpawnAndWait(argv, "/dev/full", err);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), {}};

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << text;
    std::size_t lines = 0;
    for (std::size_t at = text.find(kWriteError); at != std::string::npos;
         at = text.find(kWriteError, at + 1))
        ++lines;
    EXPECT_EQ(lines, GetParam().exitCode == 0 ? 0u : 1u) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliOutputErrorTest,
    ::testing::Values(OutputRow{"List", {"--simulate", "SCENARIO", "list"}, 6},
                      OutputRow{"ListJson", {"--simulate", "SCENARIO", "list", "--json"}, 6},
                      OutputRow{"Info", {"info", "IMAGE"}, 6},
                      OutputRow{"Check", {"--simulate", "SCENARIO", "check", "IMAGE"}, 6},
                      // A refusal keeps its own code; the lost output is still said.
                      OutputRow{"CheckRefused", {"--simulate", "SCENARIO", "check", "OLDER"}, 3},
                      OutputRow{"UdevRule", {"udev-rule"}, 6},
                      // The update's result is the controller: a lost report does not fail it.
                      OutputRow{"Update", {"--simulate", "SCENARIO", "update", "IMAGE"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same commands with their output going somewhere succeed: the failure above is the full
// disk's, not the command's.
TEST(CliOutputErrorTest, WithAWritableStdoutTheyExit0) {
    const ScenarioFile scenario(kOneTern);
    EXPECT_EQ(RunCli({"--simulate", scenario.Path(), "list"}).exitCode, 0);
    EXPECT_EQ(RunCli({"info", Sample("tern_v1.3.bin")}).exitCode, 0);
    EXPECT_EQ(RunCli({"--simulate", scenario.Path(), "check", Sample("tern_v1.3.bin")}).exitCode,
              0);
    if (!HasUdevRule()) return;
    EXPECT_FALSE(RunCli({"udev-rule"}).out.empty());
}

}  // namespace
}  // namespace tavelin::cli::test
