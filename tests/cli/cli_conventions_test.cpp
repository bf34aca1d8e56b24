// SPDX-License-Identifier: Apache-2.0
// The command line as users of other tools expect it: mistakes named with the nearest right
// word, `help`, global options on either side of the command, a readable help.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

struct MistakeRow {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // the whole of stderr
};

class CliMistakeTest : public ::testing::TestWithParam<MistakeRow> {};

TEST_P(CliMistakeTest, IsAUsageErrorInOneLineWithTheNearestWord) {
    const CliRun run = RunCli(GetParam().args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, std::string("tavelin-cli: ") + GetParam().error + "\n");
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, CliMistakeTest,
    ::testing::Values(
        MistakeRow{"Command", {"lst"}, "unknown command 'lst'; did you mean 'list'?"},
        MistakeRow{"CommandAfterSimulate",
                   {"--simulate", "lsit"},
                   "unknown command 'lsit'; did you mean 'list'?"},
        MistakeRow{"NothingNear",
                   {"frobnicate"},
                   "unknown command 'frobnicate'; run 'tavelin-cli help' for the commands."},
        MistakeRow{"HelpOfAMistypedCommand",
                   {"help", "udpate"},
                   "unknown command 'udpate'; did you mean 'update'?"},
        MistakeRow{"Option",
                   {"--simulate", "update", "--devcie", "0", "fw.bin"},
                   "unknown option '--devcie'; did you mean '--device'?"},
        MistakeRow{"OptionOfNoCommand",
                   {"list", "--colour"},
                   "unknown option '--colour'; run 'tavelin-cli help list' for the options."}),
    [](const auto& info) { return std::string(info.param.name); });

// `help` and `help COMMAND` are --help and COMMAND --help, word for word.
TEST(CliHelpTest, HelpCommandPrintsWhatHelpOptionPrints) {
    for (const std::string command : {"", "update", "list", "completion"}) {
        SCOPED_TRACE(command);
        const CliRun viaCommand =
            RunCli(command.empty() ? std::vector<std::string>{"help"}
                                   : std::vector<std::string>{"help", command});
        const CliRun viaOption =
            RunCli(command.empty() ? std::vector<std::string>{"--help"}
                                   : std::vector<std::string>{command, "--help"});
        EXPECT_EQ(viaCommand.exitCode, 0) << viaCommand.err;
        EXPECT_EQ(viaCommand.out, viaOption.out);
        EXPECT_NE(viaCommand.out.find("Usage: tavelin-cli"), std::string::npos) << viaCommand.out;
    }
}

// Every line fits 80 columns, and a relation between options is said in words in the
// description column, not after the option's value ("--device ... Excludes: --all").
TEST(CliHelpTest, LinesFitAndSayRelationsInWords) {
    for (const std::string command : {"", "list", "info", "check", "update", "explain"}) {
        SCOPED_TRACE(command);
        const CliRun run = RunCli(command.empty() ? std::vector<std::string>{"--help"}
                                                  : std::vector<std::string>{command, "--help"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), 80u) << line;
            EXPECT_EQ(line.find("Excludes:"), std::string::npos) << line;
            EXPECT_EQ(line.find("Needs:"), std::string::npos) << line;
        }
    }
    const std::string update = RunCli({"update", "--help"}).out;
    EXPECT_NE(update.find("\n  --device POSITION|PORT      List position or port"),
              std::string::npos)
        << update;
    EXPECT_NE(update.find("Default: 0. Not with --all."), std::string::npos) << update;
}

// Global options work after the command too; scripts that put them first are unchanged.
TEST(CliGlobalOptionsTest, AreTakenBeforeOrAfterTheCommand) {
    const ScenarioFile scenario(R"({"clock": "virtual", "devices": [
        {"mode": "application", "identity": "E0 01 02 C2 12"},
        {"mode": "application", "identity": "E0 01 02 C2 12"}]})");
    const std::string asScenario = "--simulate=" + scenario.Path();
    struct Row {
        std::vector<std::string> args;
        std::size_t controllers;  // the built-in scenario has one, the file two
    };
    const std::vector<Row> rows{
        {{"--simulate", "list"}, 1},         {{"list", "--simulate"}, 1},
        {{"list", "-v", "--simulate"}, 1},   {{"--simulate", scenario.Path(), "list", "--json"}, 2},
        {{"list", "--json", asScenario}, 2}, {{"list", asScenario, "--json", "--verbose"}, 2},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& arg : row.args) line += " " + arg;
        SCOPED_TRACE(line);
        const CliRun run = RunCli(row.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::size_t listed = 0;
        for (std::size_t at = run.out.find("Tern V1.2"); at != std::string::npos;
             at = run.out.find("Tern V1.2", at + 1))
            ++listed;
        EXPECT_EQ(listed, row.controllers) << run.out;
    }
}

// After the command a bare --simulate leaves the next word to the command: the image.
TEST(CliGlobalOptionsTest, SimulateAfterTheCommandLeavesTheImageToIt) {
    const CliRun run = RunCli({"update", "--simulate", Sample("tern_v1.3.bin"), "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Tern V1.3"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tavelin::cli::test
