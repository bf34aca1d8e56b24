// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/command.h"

namespace tavelin::cli {

// `list`: scans as "Scan Device" does and prints the device list.
class ListCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;

  private:
    bool m_json = false;
};

}  // namespace tavelin::cli
