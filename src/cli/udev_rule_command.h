// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/command.h"

namespace tavelin::cli {

// `udev-rule`: prints the udev rule that lets the logged-in user reach the controllers
// plugged in now, with how to install it; a template when none is visible.
class UdevRuleCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;
    [[nodiscard]] bool MakesTransfers() const override { return false; }
};

}  // namespace tavelin::cli
