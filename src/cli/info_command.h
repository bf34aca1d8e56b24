// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "cli/command.h"

namespace tavelin::cli {

// `info IMAGE`: the image's length, identity bytes, product text and version.
class InfoCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;
    [[nodiscard]] bool MakesTransfers() const override { return false; }

  private:
    std::string m_image;
    bool m_json = false;
};

}  // namespace tavelin::cli
