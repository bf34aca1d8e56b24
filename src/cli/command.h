// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/global_options.h"

namespace tavelin::cli {

// One subcommand: it adds itself, with its own options, to the application, and runs when
// it was the one chosen. Run returns the process exit code.
class Command {
  public:
    virtual ~Command() = default;
    virtual CLI::App* Register(CLI::App& app) = 0;
    [[nodiscard]] virtual int Run(const GlobalOptions& options) = 0;
    // Whether it talks to controllers, so that --capture has transfers to record.
    [[nodiscard]] virtual bool MakesTransfers() const { return true; }
    // Whether what it prints on stdout is what it is run for, so that output that could not
    // be written fails the command. An update's result is the controller, not its report.
    [[nodiscard]] virtual bool OutputIsTheResult() const { return true; }
};

// Every command the tool offers on every platform, in the order `--help` lists them; a command
// only one platform has is added in AddPlatformCommands instead.
[[nodiscard]] std::vector<std::unique_ptr<Command>> MakeCommands();

// Appends the commands only this platform has (udev-rule on Linux).
void AddPlatformCommands(std::vector<std::unique_ptr<Command>>& commands);

}  // namespace tavelin::cli
