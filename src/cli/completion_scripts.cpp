// SPDX-License-Identifier: Apache-2.0
#include "cli/completion_scripts.h"

#include <algorithm>

namespace tavelin::cli {

const std::vector<std::string>& CompletionShells() {
    static const std::vector<std::string> shells{"bash", "zsh", "fish"};
    return shells;
}

std::optional<std::string> CompletionScript(const CommandTables& tables, std::string_view shell) {
    if (shell == "bash") return BashCompletion(tables);
    if (shell == "zsh") return ZshCompletion(tables);
    if (shell == "fish") return FishCompletion(tables);
    return std::nullopt;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Words(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

std::vector<std::string> OptionsWithValue(const std::vector<OptionSpec>& options, bool filesOnly) {
    std::vector<std::string> names;
    for (const OptionSpec& option : options) {
        // An optional value (--simulate) is left to the next word's own completion.
        if (option.value != OptionValue::Required || (filesOnly && !option.valueIsFile)) continue;
        for (const std::string& name : option.names) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

ValuedOptions ValuedOptionsOf(const CommandTables& tables) {
    std::vector<OptionSpec> all = tables.globalOptions;
    for (const CommandSpec& command : tables.commands)
        all.insert(all.end(), command.options.begin(), command.options.end());
    ValuedOptions valued;
    valued.files = OptionsWithValue(all, true);
    for (const std::string& name : OptionsWithValue(all, false)) {
        if (std::find(valued.files.begin(), valued.files.end(), name) == valued.files.end())
            valued.others.push_back(name);
    }
    valued.globals = OptionsWithValue(tables.globalOptions, false);
    return valued;
}

}  // namespace tavelin::cli
