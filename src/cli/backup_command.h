// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/read_session_run.h"

namespace tavelin::cli {

// `backup OUT.bin (--like IMAGE | --length N)`: reads the controller's application area (the
// range IMAGE would erase, or 0x1800 up to N) through its bootloader, resets it into its
// application and writes an image of the same layout. Nothing is erased or programmed.
class BackupCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;

  private:
    [[nodiscard]] bool ChooseRange(FlashRange& range) const;
    [[nodiscard]] std::string RetryCommand() const;
    [[nodiscard]] int Write(const ReadResult& result) const;

    std::string m_out;
    std::string m_like;
    std::string m_length;
    std::string m_device = "0";
    CLI::Option* m_deviceOption = nullptr;
    bool m_force = false;
    bool m_json = false;
};

}  // namespace tavelin::cli
