// SPDX-License-Identifier: Apache-2.0
// The bash script needs no bash-completion helpers: a plain bash completes with it too.
#include <sstream>

#include "cli/completion_scripts.h"

namespace tavelin::cli {
namespace {

std::string FunctionName(std::string program) {
    for (char& c : program) {
        if (c == '-') c = '_';
    }
    return "_" + program;
}

std::string Alternatives(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : "|") + word;
    return joined;
}

std::vector<std::string> CommandOptions(const CommandTables& tables, const CommandSpec& command) {
    std::vector<OptionSpec> options = command.options;
    options.insert(options.end(), tables.globalOptions.begin(), tables.globalOptions.end());
    return OptionNames(options);
}

const char* kComplete = "mapfile -t COMPREPLY < <(compgen ";

}  // namespace

std::string BashCompletion(const CommandTables& tables) {
    const ValuedOptions valued = ValuedOptionsOf(tables);
    const std::vector<std::string>& fileValued = valued.files;
    const std::vector<std::string>& otherValued = valued.others;
    const std::vector<std::string>& globalValued = valued.globals;

    std::ostringstream out;
    out << "# bash completion for " << tables.program << ", written by `" << tables.program
        << " completion bash` from the program's own tables.\n";
    out << FunctionName(tables.program) << "() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        << "    local prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        << "    local commands=" << ShellQuoted(Words(tables.CommandNames())) << "\n"
        << "    local command='' options i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in\n";
    if (!globalValued.empty())
        out << "            " << Alternatives(globalValued) << ") ((i++)) ;;\n";
    out << "            -*) ;;\n"
        << "            " << Alternatives(tables.CommandNames())
        << ")\n                command=${COMP_WORDS[i]}\n                break\n                "
           ";;\n"
        << "        esac\n"
        << "    done\n"
        << "    case $prev in\n";
    if (!fileValued.empty())
        out << "        " << Alternatives(fileValued) << ")\n            " << kComplete
            << "-f -- \"$cur\")\n            return\n            ;;\n";
    if (!otherValued.empty())
        out << "        " << Alternatives(otherValued) << ")\n            COMPREPLY=()\n"
            << "            return\n            ;;\n";
    out << "    esac\n"
        << "    case $command in\n";
    std::vector<OptionSpec> topLevel = tables.leadingOptions;
    topLevel.insert(topLevel.end(), tables.globalOptions.begin(), tables.globalOptions.end());
    out << "        '') options=" << ShellQuoted(Words(OptionNames(topLevel))) << " ;;\n";
    for (const CommandSpec& command : tables.commands)
        out << "        " << command.name
            << ") options=" << ShellQuoted(Words(CommandOptions(tables, command))) << " ;;\n";
    out << "    esac\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        " << kComplete << "-W \"$options\" -- \"$cur\")\n"
        << "        return\n"
        << "    fi\n"
        << "    case $command in\n"
        << "        '') " << kComplete << "-W \"$commands\" -- \"$cur\") ;;\n";
    for (const CommandSpec& command : tables.commands) {
        if (!command.takesArguments) continue;
        out << "        " << command.name << ") " << kComplete
            << (command.argumentChoices.empty()
                    ? std::string("-f")
                    : "-W " + ShellQuoted(Words(command.argumentChoices)))
            << " -- \"$cur\") ;;\n";
    }
    out << "    esac\n"
        << "}\n"
        << "complete -o filenames -F " << FunctionName(tables.program) << " " << tables.program
        << "\n";
    return out.str();
}

}  // namespace tavelin::cli
