// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

#include <CLI/CLI.hpp>

namespace tavelin::cli {

// The help's layout: names and value in the left column, the description wrapped in the
// right one, with the default and the options it needs or excludes said in words.
class HelpFormatter final : public CLI::Formatter {
  public:
    HelpFormatter();
    [[nodiscard]] std::string make_option_opts(const CLI::Option* option) const override;
    [[nodiscard]] std::string make_option_desc(const CLI::Option* option) const override;
    [[nodiscard]] std::string make_subcommand(const CLI::App* sub) const override;
};

// The help's width, 80 columns less one so that a terminal does not wrap on its own.
inline constexpr std::size_t kHelpWidth = 79;
inline constexpr std::size_t kHelpNameColumn = 30;

// `text` broken into lines of at most `width` at spaces (a longer word stays whole).
[[nodiscard]] std::string WrapText(const std::string& text, std::size_t width);

}  // namespace tavelin::cli
