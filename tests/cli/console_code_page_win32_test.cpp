// SPDX-License-Identifier: Apache-2.0
// tavelin-cli shows UTF-8 on a console and leaves the console's code page as it found it,
// however it ends. Each run gets a console of its own (a real one: under Wine it needs a
// display), through a probe that stays on it before and after the CLI.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/win32/wide_text.h"
#include "cli_process.h"
#include "process_spawn.h"

namespace tavelin::cli::test {
namespace {

constexpr unsigned kWesternCodePage = 437;
constexpr int kProbeNoConsole = 3;

struct ConsoleRun {
    int probeExit = -1;
    unsigned before = 0;
    unsigned after = 0;
    long cliExit = -1;
};

// The CLI with `args`, started by the probe on a new console.
ConsoleRun RunOnNewConsole(const std::vector<std::string>& args) {
    const auto result = std::filesystem::path(::testing::TempDir()) / "console_probe_result.txt";
    std::filesystem::remove(result);
    std::vector<std::string> cli{TAVELIN_CLI_PATH};
    cli.insert(cli.end(), args.begin(), args.end());
    std::wstring command = QuotedCommandLine(
        {TAVELIN_CONSOLE_PROBE_PATH, result.string(), win32::Utf8FromWide(QuotedCommandLine(cli))});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ConsoleRun run;
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                          nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start the probe: error " << ::GetLastError();
        return run;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    run.probeExit = static_cast<int>(exitCode);
    std::ifstream in(result);
    in >> run.before >> run.after >> run.cliExit;
    return run;
}

// A Tern V1.2 on the virtual clock; `reappear` false makes the update fail.
std::string OneTern(bool reappear) {
    return std::string(R"({"clock": "virtual", "devices": [)") +
           R"({"mode": "application", "identity": "E0 01 02 C2 12", "reappear": )" +
           (reappear ? "true" : "false") + "}]}";
}

struct ExitRow {
    const char* name;
    std::vector<std::string> args;  // "SCENARIO" and "IMAGE" stand for the files
    bool reappear;
    long exitCode;
};

class CliConsoleTest : public ::testing::TestWithParam<ExitRow> {};

TEST_P(CliConsoleTest, LeavesTheCodePageAsItFoundIt) {
    const ScenarioFile scenario(OneTern(GetParam().reappear));
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        if (arg == "SCENARIO") {
            args.push_back(scenario.Path());
        } else {
            args.push_back(arg == "IMAGE" ? Sample("tern_v1.3.bin") : arg);
        }
    }

    const ConsoleRun run = RunOnNewConsole(args);

    ASSERT_NE(run.probeExit, kProbeNoConsole) << "no console for the probe (Wine needs a display)";
    ASSERT_EQ(run.probeExit, 0);
    EXPECT_EQ(run.before, kWesternCodePage);
    EXPECT_EQ(run.cliExit, GetParam().exitCode);
    EXPECT_EQ(run.after, kWesternCodePage);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, CliConsoleTest,
    ::testing::Values(
        ExitRow{"Version", {"--version"}, true, 0},
        ExitRow{"UnknownOption", {"--no-such-option"}, true, 2},
        ExitRow{"MissingImage", {"info", "no_such_image.bin"}, true, 3},
        ExitRow{"SimulatedUpdate", {"--simulate", "SCENARIO", "update", "IMAGE"}, true, 0},
        ExitRow{"FailedUpdate", {"--simulate", "SCENARIO", "update", "IMAGE"}, false, 1}),
    [](const ::testing::TestParamInfo<ExitRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavelin::cli::test
