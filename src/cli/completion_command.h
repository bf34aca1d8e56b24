// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "cli/command.h"

namespace tavelin::cli {

// `completion SHELL`: prints the shell's completion script for the whole tool, written from
// the same tables the command line is parsed with.
class CompletionCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;
    [[nodiscard]] bool MakesTransfers() const override { return false; }

  private:
    const CLI::App* m_root = nullptr;
    std::string m_shell;
};

}  // namespace tavelin::cli
