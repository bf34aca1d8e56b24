// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace tavelin {

// Where an update run reports to: the dialog (log list, help dialog, "Tips" box) or the CLI.
class UpdateReporter {
  public:
    virtual ~UpdateReporter() = default;
    // One log call (level 0 progress, 2 error, 4 success); the text may hold CR LF pairs.
    virtual void AddLog(int level, std::string_view text) = 0;
    // The help dialog, with its lead-in text; returns when the user closed it.
    virtual void ShowHelp(std::string_view leadIn) = 0;
    // The success box ("Tips"); returns when the user closed it.
    virtual void ShowSuccess(std::string_view text) = 0;
};

// Reports nowhere: for runs whose outcome is read elsewhere (the wire, the flash, a benchmark).
class NullUpdateReporter final : public UpdateReporter {
  public:
    void AddLog(int, std::string_view) override {}
    void ShowHelp(std::string_view) override {}
    void ShowSuccess(std::string_view) override {}
};

}  // namespace tavelin
