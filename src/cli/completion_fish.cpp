// SPDX-License-Identifier: Apache-2.0
#include <sstream>

#include "cli/completion_scripts.h"

namespace tavelin::cli {
namespace {

// A fish single-quoted word: only \ and ' are special in it.
std::string FishQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string OptionFlags(const OptionSpec& option) {
    std::string flags;
    for (const std::string& name : option.names) {
        const bool isLong = name.rfind("--", 0) == 0;
        flags += (isLong ? " -l " : " -s ") + name.substr(isLong ? 2 : 1);
    }
    if (option.value == OptionValue::Required) flags += option.valueIsFile ? " -r -F" : " -x";
    return flags + " -d " + FishQuoted(option.description);
}

}  // namespace

std::string FishCompletion(const CommandTables& tables) {
    const std::string complete = "complete -c " + tables.program;
    const std::string noCommandYet =
        " -n " + FishQuoted("not __fish_seen_subcommand_from " + Words(tables.CommandNames()));
    std::ostringstream out;
    out << "# fish completion for " << tables.program << ", written by `" << tables.program
        << " completion fish` from the program's own tables.\n"
        << complete << " -f\n";
    for (const CommandSpec& command : tables.commands)
        out << complete << noCommandYet << " -a " << FishQuoted(command.name) << " -d "
            << FishQuoted(command.description) << "\n";
    for (const OptionSpec& option : tables.leadingOptions)
        out << complete << noCommandYet << OptionFlags(option) << "\n";
    for (const OptionSpec& option : tables.globalOptions)
        out << complete << OptionFlags(option) << "\n";
    for (const CommandSpec& command : tables.commands) {
        const std::string inCommand =
            " -n " + FishQuoted("__fish_seen_subcommand_from " + command.name);
        for (const OptionSpec& option : command.options)
            out << complete << inCommand << OptionFlags(option) << "\n";
        if (!command.takesArguments) continue;
        out << complete << inCommand
            << (command.argumentChoices.empty()
                    ? std::string(" -F")
                    : " -a " + FishQuoted(Words(command.argumentChoices)))
            << "\n";
    }
    return out.str();
}

}  // namespace tavelin::cli
