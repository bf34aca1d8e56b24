// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tables.h"

namespace tavelin::cli {

// The shells `completion` writes a script for.
[[nodiscard]] const std::vector<std::string>& CompletionShells();

// The completion script of `shell` for the command line in `tables`; nullopt for a shell
// not in CompletionShells().
[[nodiscard]] std::optional<std::string> CompletionScript(const CommandTables& tables,
                                                          std::string_view shell);

// One script per shell, each written from the same tables.
[[nodiscard]] std::string BashCompletion(const CommandTables& tables);
[[nodiscard]] std::string ZshCompletion(const CommandTables& tables);
[[nodiscard]] std::string FishCompletion(const CommandTables& tables);

// `text` as one single-quoted POSIX shell word (zsh reads it the same).
[[nodiscard]] std::string ShellQuoted(const std::string& text);
// The option's names, or the commands' names, joined by blanks.
[[nodiscard]] std::string Words(const std::vector<std::string>& words);
// Options whose value is the next word, and those of them whose value is a path.
[[nodiscard]] std::vector<std::string> OptionsWithValue(const std::vector<OptionSpec>& options,
                                                        bool filesOnly);

// The tool's options that take the next word as their value, sorted as the scripts treat them:
// skipped while looking for the command, then completed as a path or not at all.
struct ValuedOptions {
    std::vector<std::string> files;    // any command's or global, whose value is a path
    std::vector<std::string> others;   // any command's or global, whose value is something else
    std::vector<std::string> globals;  // the global ones, of either kind
};
[[nodiscard]] ValuedOptions ValuedOptionsOf(const CommandTables& tables);

}  // namespace tavelin::cli
