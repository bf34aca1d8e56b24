// SPDX-License-Identifier: Apache-2.0
#include "cli/command_tables.h"

#include <algorithm>

namespace tavelin::cli {
namespace {

OptionSpec ReadOption(const CLI::Option& option) {
    OptionSpec spec;
    for (const std::string& name : option.get_snames()) spec.names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) spec.names.push_back("--" + name);
    spec.description = option.get_description();
    if (option.get_type_size() != 0) {
        spec.value = option.get_expected_min() == 0 ? OptionValue::Optional : OptionValue::Required;
        spec.valueName = ValueName(option);
        spec.valueIsFile = spec.valueName.find('.') != std::string::npos;
    }
    return spec;
}

// CLI::IsMember names its set in the type: "TEXT:{bash,zsh,fish}".
std::vector<std::string> MemberChoices(const CLI::Option& option) {
    const std::string name = ValueName(option);
    if (name.size() < 2 || name.front() != '{' || name.back() != '}') return {};
    std::vector<std::string> choices;
    std::string choice;
    for (const char c : name.substr(1, name.size() - 2)) {
        if (c != ',') {
            choice += c;
        } else if (!choice.empty()) {
            choices.push_back(std::move(choice));
            choice.clear();
        }
    }
    if (!choice.empty()) choices.push_back(std::move(choice));
    return choices;
}

}  // namespace

std::string ValueName(const CLI::Option& option) {
    const std::string name = option.get_type_name();
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool OptionSpec::IsNamed(std::string_view name) const {
    return std::find(names.begin(), names.end(), name) != names.end();
}

const CommandSpec* CommandTables::FindCommand(std::string_view name) const {
    for (const CommandSpec& command : commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::vector<std::string> CommandTables::CommandNames() const {
    std::vector<std::string> names;
    for (const CommandSpec& command : commands) names.push_back(command.name);
    return names;
}

CommandTables ReadCommandTables(const CLI::App& root) {
    CommandTables tables;
    tables.program = root.get_name();
    for (const CLI::Option* option : root.get_options()) {
        if (!option->nonpositional()) continue;
        const bool leading = option == root.get_help_ptr() || option == root.get_version_ptr();
        (leading ? tables.leadingOptions : tables.globalOptions).push_back(ReadOption(*option));
    }
    for (const CLI::App* sub : root.get_subcommands([](const CLI::App*) { return true; })) {
        CommandSpec command;
        command.name = sub->get_name();
        command.description = sub->get_description();
        for (const CLI::Option* option : sub->get_options()) {
            if (option->nonpositional())
                command.options.push_back(ReadOption(*option));
            else
                command.takesArguments = true;
            if (!option->nonpositional() && command.argumentChoices.empty())
                command.argumentChoices = MemberChoices(*option);
        }
        tables.commands.push_back(std::move(command));
    }
    const std::vector<std::string> commandNames = tables.CommandNames();
    for (CommandSpec& command : tables.commands) {
        if (command.name == kHelpCommand) command.argumentChoices = commandNames;
    }
    return tables;
}

std::vector<std::string> OptionNames(const std::vector<OptionSpec>& options) {
    std::vector<std::string> names;
    for (const OptionSpec& option : options) {
        for (const std::string& name : option.names) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

}  // namespace tavelin::cli
