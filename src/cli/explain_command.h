// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "cli/command.h"

namespace tavelin::cli {

// `explain CAPTURE.pcap`: reads the capture of an update (any Tavelin program's, a `.partial`
// of one that did not finish, or a usbmon capture of the same transfers) and tells what
// happened, step by step, with a verdict and what to do next.
class ExplainCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;
    [[nodiscard]] bool MakesTransfers() const override { return false; }

  private:
    std::string m_capture;
    bool m_json = false;
};

}  // namespace tavelin::cli
