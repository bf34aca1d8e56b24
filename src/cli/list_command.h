// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/device_list.h"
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

// One entry as `list` prints it: position, name and identity bytes (no line end).
[[nodiscard]] std::string ListLine(const DeviceList& list, int position);

}  // namespace tavelin::cli
