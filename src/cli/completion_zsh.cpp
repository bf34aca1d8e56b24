// SPDX-License-Identifier: Apache-2.0
// Written as the body of an autoloaded function: zsh's compinit finds it as _PROGRAM in
// its fpath (Debian's vendor-completions folder).
#include <algorithm>
#include <sstream>

#include "cli/completion_scripts.h"

namespace tavelin::cli {
namespace {

std::string Alternatives(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : "|") + word;
    return joined;
}

// _describe's "name:description" items; a colon in the name would end it.
std::string Described(const std::string& name, const std::string& description) {
    return ShellQuoted(name + ":" + description);
}

std::string DescribedOptions(const std::vector<OptionSpec>& options) {
    std::string items;
    std::vector<std::string> seen;
    for (const OptionSpec& option : options) {
        for (const std::string& name : option.names) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            items += (items.empty() ? "" : " ") + Described(name, option.description);
        }
    }
    return items;
}

std::vector<OptionSpec> Joined(std::vector<OptionSpec> first,
                               const std::vector<OptionSpec>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace

std::string ZshCompletion(const CommandTables& tables) {
    const ValuedOptions valued = ValuedOptionsOf(tables);
    const std::vector<std::string>& fileValued = valued.files;
    const std::vector<std::string>& otherValued = valued.others;
    const std::vector<std::string>& globalValued = valued.globals;

    std::ostringstream out;
    out << "#compdef " << tables.program << "\n"
        << "# zsh completion for " << tables.program << ", written by `" << tables.program
        << " completion zsh` from the program's own tables.\n"
        << "local -a commands options\n"
        << "local command='' i\n"
        << "commands=(";
    for (const CommandSpec& command : tables.commands)
        out << "\n    " << Described(command.name, command.description);
    out << "\n)\n"
        << "for ((i = 2; i < CURRENT; i++)); do\n"
        << "    case ${words[i]} in\n";
    if (!globalValued.empty()) out << "        " << Alternatives(globalValued) << ") ((i++)) ;;\n";
    out << "        -*) ;;\n"
        << "        " << Alternatives(tables.CommandNames())
        << ")\n            command=${words[i]}\n            break\n            ;;\n"
        << "    esac\n"
        << "done\n"
        << "case ${words[CURRENT - 1]} in\n";
    if (!fileValued.empty())
        out << "    " << Alternatives(fileValued)
            << ")\n        _files\n        return\n        ;;\n";
    if (!otherValued.empty()) out << "    " << Alternatives(otherValued) << ") return 1 ;;\n";
    out << "esac\n"
        << "if [[ ${words[CURRENT]} == -* ]]; then\n"
        << "    case $command in\n"
        << "        '') options=("
        << DescribedOptions(Joined(tables.leadingOptions, tables.globalOptions)) << ") ;;\n";
    for (const CommandSpec& command : tables.commands)
        out << "        " << command.name << ") options=("
            << DescribedOptions(Joined(command.options, tables.globalOptions)) << ") ;;\n";
    out << "    esac\n"
        << "    _describe -t options option options\n"
        << "    return\n"
        << "fi\n"
        << "case $command in\n"
        << "    '') _describe -t commands command commands ;;\n";
    for (const CommandSpec& command : tables.commands) {
        if (!command.takesArguments) continue;
        out << "    " << command.name << ") "
            << (command.argumentChoices.empty() ? std::string("_files")
                                                : "compadd -- " + Words(command.argumentChoices))
            << " ;;\n";
    }
    out << "    *) return 1 ;;\n"
        << "esac\n";
    return out.str();
}

}  // namespace tavelin::cli
