// SPDX-License-Identifier: Apache-2.0
#include "cli/help_formatter.h"

#include "cli/command_tables.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace tavelin::cli {
namespace {

constexpr std::size_t kDescriptionWidth = kHelpWidth - kHelpNameColumn;

std::string NameList(std::vector<CLI::Option*> options) {
    std::sort(options.begin(), options.end(), [](const CLI::Option* a, const CLI::Option* b) {
        return a->get_name() < b->get_name();
    });
    std::string names;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0) names += i + 1 == options.size() ? " or " : ", ";
        names += options[i]->get_name();
    }
    return names;
}

// The options of `related` that the description does not name already ("With --all: ...").
std::vector<CLI::Option*> Unnamed(const std::set<CLI::Option*>& related, const std::string& text) {
    std::vector<CLI::Option*> unnamed;
    for (CLI::Option* option : related) {
        if (text.find(option->get_name()) == std::string::npos) unnamed.push_back(option);
    }
    return unnamed;
}

}  // namespace

HelpFormatter::HelpFormatter() {
    column_width(kHelpNameColumn);
    label("SUBCOMMAND", "COMMAND");
    label("Subcommands", "Commands");
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // A positional is its name alone; "TEXT REQUIRED" tells nothing its usage line does not.
    if (!option->nonpositional() || option->get_type_size() == 0) return "";
    return " " + ValueName(*option);
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    std::string text = option->get_description();
    std::vector<std::string> sentences;
    if (option->nonpositional() && !option->get_default_str().empty())
        sentences.push_back("Default: " + option->get_default_str() + ".");
    if (const auto needs = Unnamed(option->get_needs(), text); !needs.empty())
        sentences.push_back("Only with " + NameList(needs) + ".");
    if (const auto excludes = Unnamed(option->get_excludes(), text); !excludes.empty())
        sentences.push_back("Not with " + NameList(excludes) + ".");
    if (!sentences.empty() && !text.empty() && text.back() != '.') text += '.';
    for (const std::string& sentence : sentences) text += " " + sentence;
    return WrapText(text, kDescriptionWidth);
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_name(),
                             WrapText(sub->get_description(), kDescriptionWidth), column_width_);
    return out.str();
}

std::string WrapText(const std::string& text, std::size_t width) {
    std::istringstream words(text);
    std::string wrapped;
    std::size_t lineLength = 0;
    for (std::string word; words >> word;) {
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
    }
    return wrapped;
}

}  // namespace tavelin::cli
