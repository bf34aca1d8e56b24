// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/update_reporter.h"
#include "app/update_run.h"
#include "app/workflow_constants.h"
#include "cli/json_line.h"
#include "cli/terminal_progress_bar.h"

namespace tavelin::cli {

// How a run ended, as the result line tells it.
struct RunResult {
    bool success = false;
    int status = 0;
    RunStep failedStep = RunStep::None;
    std::optional<std::string> nowRunning;  // success: what the controller reports now
    std::string repairCommand;              // failure: the command that repairs it, if any
    std::string repairAdvice;               // failure: what to do, in words
};

// Reports what the dialog would show while a device command runs: log rows, the help
// dialog, boxes and the result. As JSON, one typed object per line on stdout; otherwise
// time-stamped lines on stdout. Multi-line texts are split into rows as the log splits them.
// In text, a log row that repeats the box just shown is left out: it is the same fact.
class EventPrinter final : public UpdateReporter {
  public:
    EventPrinter(bool json, TerminalProgressBar& progress) : m_json(json), m_progress(progress) {}

    void AddLog(int level, std::string_view text) override;
    void ShowHelp(std::string_view leadIn) override;
    void ShowSuccess(std::string_view text) override { ShowBox(kCaptionTips, text); }

    void ShowBox(std::string_view caption, std::string_view text);
    void ShowConfirmation(std::string_view text, bool confirmed);
    void ShowResult(const RunResult& result);
    // The run found the image file changed since its check and sent nothing. Only JSON has a
    // line for it (the result "image_changed"); the text on stderr says the rest.
    void ShowImageChanged(int status);

  private:
    void Emit(std::string_view type, nlohmann::ordered_json fields);
    void PrintLines(std::string_view prefix, std::string_view text);

    bool m_json;
    TerminalProgressBar& m_progress;
    std::string m_lastBox;  // the text of the box just shown, as the log would write it
};

}  // namespace tavelin::cli
