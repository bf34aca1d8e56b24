// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace tavelin::cli {

// `help [COMMAND]`: the help of the tool, or of one command.
inline constexpr std::string_view kHelpCommand = "help";

enum class OptionValue { None, Optional, Required };

struct OptionSpec {
    std::vector<std::string> names;  // as typed: "-v", "--verbose"
    std::string description;
    OptionValue value = OptionValue::None;
    std::string valueName;  // "FILE.pcap", "POSITION|PORT"; "" for a flag
    // A path is asked for: the value names a file type ("FILE.pcap", "SCENARIO.json").
    bool valueIsFile = false;

    [[nodiscard]] bool IsNamed(std::string_view name) const;
};

struct CommandSpec {
    std::string name;
    std::string description;
    std::vector<OptionSpec> options;  // its own, --help among them
    bool takesArguments = false;      // it has positionals
    // What its arguments are chosen from; empty with takesArguments: paths.
    std::vector<std::string> argumentChoices;
};

// The command line as the application defines it, read from the CLI11 tables themselves so
// that parsing, suggestions and shell completion cannot disagree with them.
struct CommandTables {
    std::string program;
    // Options that hold for every command, accepted before or after it.
    std::vector<OptionSpec> globalOptions;
    // Options that make sense only before a command (--help, --version).
    std::vector<OptionSpec> leadingOptions;
    std::vector<CommandSpec> commands;

    [[nodiscard]] const CommandSpec* FindCommand(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> CommandNames() const;
};

// The tables of `root` and its subcommands. `help` takes command names; an argument checked
// against a set of words (CLI::IsMember) takes those.
[[nodiscard]] CommandTables ReadCommandTables(const CLI::App& root);

// What the user types for an option's value: CLI11 names a checked value
// "TEXT:POSITION|PORT", and the part after the colon is that.
[[nodiscard]] std::string ValueName(const CLI::Option& option);

// Every option's names, each once.
[[nodiscard]] std::vector<std::string> OptionNames(const std::vector<OptionSpec>& options);

}  // namespace tavelin::cli
