// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/update_reporter.h"
#include "app/workflow_constants.h"
#include "cli/terminal_progress_bar.h"

namespace tavelin::cli {

// Reports what the dialog would show while a device command runs: log rows, the help
// dialog, boxes and the result. As JSON, one object per line on stdout; otherwise
// time-stamped lines on stdout. Multi-line texts are split into rows as the log splits them.
class EventPrinter final : public UpdateReporter {
  public:
    EventPrinter(bool json, TerminalProgressBar& progress) : m_json(json), m_progress(progress) {}

    void AddLog(int level, std::string_view text) override;
    void ShowHelp(std::string_view leadIn) override;
    void ShowSuccess(std::string_view text) override { ShowBox(kCaptionTips, text); }

    void ShowBox(std::string_view caption, std::string_view text);
    void ShowConfirmation(std::string_view text, bool confirmed);
    void ShowResult(bool success, int status, const std::optional<std::string>& nowRunning);
    // The run found the image file changed since its check and sent nothing. Only JSON has a
    // line for it (the result "image_changed"); the text on stderr says the rest.
    void ShowImageChanged(int status);

  private:
    void Emit(const nlohmann::ordered_json& event);
    void PrintLines(std::string_view prefix, std::string_view text);

    bool m_json;
    TerminalProgressBar& m_progress;
};

// The object as one line of JSON; invalid UTF-8 (from a file name) is replaced, not thrown.
[[nodiscard]] std::string JsonLine(const nlohmann::ordered_json& value);

}  // namespace tavelin::cli
