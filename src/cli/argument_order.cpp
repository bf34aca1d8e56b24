// SPDX-License-Identifier: Apache-2.0
#include "cli/argument_order.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "cli/nearest_name.h"

namespace tavelin::cli {
namespace {

bool IsNumber(const std::string& word) {
    char* end = nullptr;
    (void)std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// "-1" is a (bad) value for --device, not an option.
bool IsOptionWord(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && word != "--" && !IsNumber(word);
}

bool HasInlineValue(const std::string& word) {
    return word.find('=') != std::string::npos;
}

std::string NameOf(const std::string& word) {
    return word.substr(0, word.find('='));
}

const OptionSpec* Find(const std::vector<OptionSpec>& options, const std::string& name) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const OptionSpec& option) { return option.IsNamed(name); });
    return found == options.end() ? nullptr : &*found;
}

std::vector<OptionSpec> Joined(std::vector<OptionSpec> first,
                               const std::vector<OptionSpec>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

OrderedArguments Failure(std::string error) {
    return {{}, std::move(error)};
}

OrderedArguments UnknownCommand(const CommandTables& tables, const std::string& word) {
    const std::optional<std::string> nearest = NearestName(word, tables.CommandNames());
    return Failure("unknown command '" + word + "'; " +
                   (nearest ? "did you mean '" + *nearest + "'?"
                            : "run '" + tables.program + " help' for the commands."));
}

OrderedArguments UnknownOption(const std::string& word, const std::vector<OptionSpec>& known,
                               const std::string& helpCommand) {
    const std::string name = NameOf(word);
    const std::optional<std::string> nearest = NearestName(name, OptionNames(known));
    return Failure("unknown option '" + name + "'; " +
                   (nearest ? "did you mean '" + *nearest + "'?"
                            : "run '" + helpCommand + "' for the options."));
}

// Before the command, a bare --simulate takes the next word as its scenario, unless that is
// a command or an option. A last word near a command's name is taken for a mistyped command
// ("--simulate lsit"), since a command must follow a scenario anyway.
bool TakesOptionalValue(const CommandTables& tables, const std::vector<std::string>& args,
                        std::size_t next) {
    const std::string& word = args[next];
    if (IsOptionWord(word) || word == "--" || tables.FindCommand(word) != nullptr) return false;
    const bool wordFollows =
        std::any_of(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end(),
                    [](const std::string& later) { return !IsOptionWord(later); });
    return wordFollows || !NearestName(word, tables.CommandNames());
}

OrderedArguments HelpFor(const CommandTables& tables, std::vector<std::string> leading,
                         const std::vector<std::string>& topics) {
    if (topics.empty()) {
        leading.emplace_back("--help");
        return {std::move(leading), ""};
    }
    if (topics.size() > 1)
        return Failure(std::string(kHelpCommand) + " takes one command, not " +
                       std::to_string(topics.size()) + " words.");
    if (tables.FindCommand(topics.front()) == nullptr)
        return UnknownCommand(tables, topics.front());
    return {{topics.front(), "--help"}, ""};
}

}  // namespace

OrderedArguments OrderArguments(const CommandTables& tables, const std::vector<std::string>& args) {
    const std::vector<OptionSpec> topLevel = Joined(tables.globalOptions, tables.leadingOptions);
    std::size_t at = 0;
    while (at < args.size() && IsOptionWord(args[at])) {
        const std::string& word = args[at];
        if (Find(tables.leadingOptions, NameOf(word)) != nullptr) return {args, ""};
        const OptionSpec* option = Find(tables.globalOptions, NameOf(word));
        if (option == nullptr) return UnknownOption(word, topLevel, tables.program + " --help");
        ++at;
        if (HasInlineValue(word) || at == args.size()) continue;
        if (option->value == OptionValue::Required ||
            (option->value == OptionValue::Optional && TakesOptionalValue(tables, args, at)))
            ++at;
    }
    if (at == args.size())
        return Failure("no command given; run '" + tables.program + " help' for the commands.");
    if (args[at] == "--") return {args, ""};

    const auto commandAt = args.begin() + static_cast<std::ptrdiff_t>(at);
    std::vector<std::string> leading(args.begin(), commandAt);
    const std::string& commandWord = args[at];
    if (commandWord == kHelpCommand)
        return HelpFor(tables, std::move(leading), {commandAt + 1, args.end()});
    const CommandSpec* command = tables.FindCommand(commandWord);
    if (command == nullptr) return UnknownCommand(tables, commandWord);

    std::vector<std::string> moved;
    std::vector<std::string> kept;
    for (std::size_t i = at + 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (!IsOptionWord(word)) {
            kept.push_back(word);
            continue;
        }
        const std::string name = NameOf(word);
        const OptionSpec* own = Find(command->options, name);
        const OptionSpec* global = own == nullptr ? Find(tables.globalOptions, name) : nullptr;
        if (own == nullptr && global == nullptr)
            return UnknownOption(word, Joined(command->options, tables.globalOptions),
                                 tables.program + " help " + command->name);
        std::vector<std::string>& into = own != nullptr ? kept : moved;
        into.push_back(word);
        const OptionSpec& option = own != nullptr ? *own : *global;
        if (option.value != OptionValue::Required || HasInlineValue(word)) continue;
        if (i + 1 == args.size())
            return Failure(name + " needs a value (" + option.valueName + ").");
        into.push_back(args[++i]);
    }
    std::vector<std::string> ordered = std::move(leading);
    ordered.insert(ordered.end(), moved.begin(), moved.end());
    ordered.push_back(commandWord);
    ordered.insert(ordered.end(), kept.begin(), kept.end());
    return {std::move(ordered), ""};
}

}  // namespace tavelin::cli
