// SPDX-License-Identifier: Apache-2.0
// The completion scripts `tavelin-cli completion SHELL` writes, loaded into each shell and
// asked what completes a command line. A shell that is not installed is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli_process.h"
#include "process_spawn.h"

namespace tavelin::cli::test {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// Loads the script and prints, one a line, what completes the last of `line`'s words. zsh's
// matching of the offered words against the typed prefix is done by its completion system,
// which a script cannot run outside a terminal: the stand-ins for _describe and compadd
// match as it would.
const char* kBashDriver = R"(source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_tavelin_cli
printf '%s\n' "${COMPREPLY[@]}"
exit 0)";
const char* kZshDriver = R"(fpath=("$1" $fpath); shift
_describe() { local name=${@[-1]} item
    for item in "${(@P)name}"; do item=${item%%:*}; [[ $item == ${words[CURRENT]}* ]] && print -r -- $item; done }
compadd() { shift; local w; for w in "$@"; do [[ $w == ${words[CURRENT]}* ]] && print -r -- $w; done }
_files() { print -r -- '<files>' }
autoload -Uz _tavelin-cli
words=("$@"); CURRENT=${#words}
_tavelin-cli
exit 0)";
const char* kFishDriver = R"(source $argv[1]
for line in (complete -C (string join ' ' -- $argv[2..-1]))
    string split -f1 \t -- $line
end
exit 0)";

struct Shell {
    const char* name;
    std::string scriptName;  // as the package installs it
    Words driver;            // the shell's arguments before the script's path
};

const std::vector<Shell>& Shells() {
    static const std::vector<Shell> shells{
        {"bash", "tavelin-cli", {"--norc", "--noprofile", "-c", kBashDriver, "bash"}},
        {"zsh", "_tavelin-cli", {"-f", "-c", kZshDriver, "zsh"}},
        {"fish", "tavelin-cli.fish", {"--no-config", "-c", kFishDriver}},
    };
    return shells;
}

void PrintTo(const Shell& shell, std::ostream* out) {
    *out << shell.name;
}

struct CompletionRow {
    const char* name;
    Words typed;  // after the program's name; the last word is being completed
    Words offered;
    bool fishToo = true;  // fish sees a command in an option's value
};

void PrintTo(const CompletionRow& row, std::ostream* out) {
    *out << "tavelin-cli";
    for (const std::string& word : row.typed) *out << " " << word;
}

// A shell with the generated script loaded; Param holds the shell, alone or first in a tuple.
template <class Param>
class ShellWithScript : public ::testing::TestWithParam<Param> {
  protected:
    static const Shell& ShellOf(const Shell& shell) { return shell; }
    static const Shell& ShellOf(const std::tuple<Shell, CompletionRow>& p) {
        return std::get<0>(p);
    }
    const Shell& TheShell() const { return ShellOf(this->GetParam()); }

    void SetUp() override {
        const Shell& shell = TheShell();
        m_shellPath = FindInPath(shell.name);
        if (m_shellPath.empty()) GTEST_SKIP() << shell.name << " is not installed";
        const CliRun script = RunCli({"completion", shell.name});
        ASSERT_EQ(script.exitCode, 0) << script.err;
        m_dir = fs::temp_directory_path() / ("tavelin_completion_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_script = m_dir / shell.scriptName;
        std::ofstream(m_script) << script.out;
    }
    void TearDown() override {
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    Words Complete(const Words& typed) {
        const Shell& shell = TheShell();
        Words argv{m_shellPath};
        argv.insert(argv.end(), shell.driver.begin(), shell.driver.end());
        // zsh finds the script by its folder (its fpath), the others by its path.
        argv.push_back(std::string(shell.name) == "zsh" ? m_dir.string() : m_script.string());
        argv.emplace_back("tavelin-cli");
        argv.insert(argv.end(), typed.begin(), typed.end());
        const SpawnResult result = SpawnAndWait(argv, m_dir / "out", m_dir / "err");
        // The drivers exit 0; the script's own errors show on stderr.
        EXPECT_EQ(result.exitCode, 0);
        std::ifstream err(m_dir / "err");
        const std::string errors{std::istreambuf_iterator<char>(err), {}};
        EXPECT_EQ(errors, "");
        Words offered;
        std::ifstream out(m_dir / "out");
        for (std::string line; std::getline(out, line);) {
            if (!line.empty()) offered.push_back(line);
        }
        std::sort(offered.begin(), offered.end());
        return offered;
    }

  private:
    std::string m_shellPath;
    fs::path m_dir;
    fs::path m_script;
};

class CliCompletionTest : public ShellWithScript<std::tuple<Shell, CompletionRow>> {};
class CliFileCompletionTest : public ShellWithScript<Shell> {};

TEST_P(CliCompletionTest, OffersTheMatchingWordsOnly) {
    const CompletionRow& row = std::get<1>(GetParam());
    if (!row.fishToo && std::string(std::get<0>(GetParam()).name) == "fish")
        GTEST_SKIP() << "fish takes any earlier word for the command";
    Words expected = row.offered;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Complete(row.typed), expected);
}

// An option that takes a file is completed with files, whatever shell completes it.
TEST_P(CliFileCompletionTest, OptionsThatTakeAFileAreCompletedWithFiles) {
    const std::string shell = GetParam().name;
    const Words files = shell == "zsh" ? Words{"<files>"} : Words{"/proc/self/status"};
    for (const Words& typed : {Words{"backup", "o.bin", "--like", "/proc/self/statu"},
                               Words{"update", "i.bin", "--backup", "/proc/self/statu"},
                               Words{"--capture", "/proc/self/statu"}}) {
        EXPECT_EQ(Complete(typed), files) << typed[typed.size() - 2];
    }
}
INSTANTIATE_TEST_SUITE_P(Shells, CliFileCompletionTest, ::testing::ValuesIn(Shells()),
                         [](const auto& info) { return std::string(info.param.name); });

// The scripts are written from the parser's own tables: a new option is offered without
// touching them.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliCompletionTest,
    ::testing::Combine(
        ::testing::ValuesIn(Shells()),
        ::testing::Values(
            CompletionRow{"Command", {"u"}, {"udev-rule", "update"}},
            CompletionRow{"OptionsOfTheCommand",
                          {"update", "--a"},
                          {"--all", "--allow-older", "--allow-reinstall"}},
            CompletionRow{"OwnAndGlobalOptions",
                          {"list", "--"},
                          {"--capture", "--help", "--json", "--simulate", "--verbose"}},
            CompletionRow{"CommandAfterAGlobalOption", {"--simulate", "up"}, {"update"}},
            CompletionRow{
                "NoCommandInAnOptionsValue", {"--capture", "list", "li"}, {"list"}, false},
            CompletionRow{"HelpTakesCommands", {"help", "ex"}, {"explain"}},
            CompletionRow{"CompletionTakesShells", {"completion", "z"}, {"zsh"}},
            CompletionRow{"NothingAfterList", {"list", ""}, {}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace tavelin::cli::test
