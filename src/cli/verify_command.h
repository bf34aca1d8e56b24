// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "cli/command.h"

namespace tavelin::cli {

// `verify IMAGE`: reads the controller's flash over IMAGE's application area through its
// bootloader, resets it into its application and says whether the two match, or where they
// first differ. Nothing is written to the flash.
class VerifyCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;

  private:
    std::string m_image;
    std::string m_device = "0";
    CLI::Option* m_deviceOption = nullptr;
    bool m_json = false;
};

}  // namespace tavelin::cli
