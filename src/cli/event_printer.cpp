// SPDX-License-Identifier: Apache-2.0
#include "cli/event_printer.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "base/local_time.h"
#include "base/log_level.h"
#include "base/log_lines.h"
#include "cli/json_line.h"
#include "ui/help_url.h"

namespace tavelin::cli {
namespace {

// The time of day as the log shows it (HH:MM:SS, local time).
std::string TimeOfDay() {
    const std::tm local = LocalTime(std::time(nullptr));
    std::array<char, 16> text{};
    std::strftime(text.data(), text.size(), "%H:%M:%S", &local);
    return text.data();
}

}  // namespace

void EventPrinter::AddLog(int level, std::string_view text) {
    // A step announcement names the flash pass whose bar follows.
    if (level == kLevelInfo) m_progress.SetLabel(std::string(text));
    if (!m_json) {
        const bool repeatsTheBox = !m_lastBox.empty() && SameRowsButBlanks(text, m_lastBox);
        m_lastBox.clear();
        if (!repeatsTheBox) PrintLines("", text);
        return;
    }
    for (const std::string& line : SplitLogLines(text))
        Emit("log", {{"level", level}, {"text", line}});
}

void EventPrinter::ShowHelp(std::string_view leadIn) {
    const std::string whole = std::string(leadIn) + " please see " + std::string(ui::HelpUrl);
    if (m_json) {
        // "help" is the lead-in alone, as scripts have read it; "text" is what the user sees.
        Emit("help", {{"help", leadIn}, {"text", whole}, {"url", ui::HelpUrl}});
        return;
    }
    PrintLines("[Help] ", whole);
}

void EventPrinter::ShowBox(std::string_view caption, std::string_view text) {
    if (m_json) {
        Emit("box", {{"box", caption}, {"text", text}});
        return;
    }
    PrintLines("[" + std::string(caption) + "] ", text);
    m_lastBox = std::string(text);
}

void EventPrinter::ShowConfirmation(std::string_view text, bool confirmed) {
    if (m_json) {
        Emit("confirmation", {{"box", kCaptionConfirm}, {"text", text}, {"confirmed", confirmed}});
        return;
    }
    PrintLines("[ATTENTION] ", text);
    PrintLines("[ATTENTION] ", confirmed ? "CONFIRM" : "Cancel");
}

void EventPrinter::ShowResult(const RunResult& result) {
    if (m_json) {
        nlohmann::ordered_json line{{"result", result.success ? "success" : "failure"},
                                    {"status", result.status}};
        if (result.success) {
            line["now_running"] = TextOrNull(result.nowRunning.value_or(""));
        } else {
            line["step"] = RunStepName(result.failedStep);
            line["repair"] = RepairJson(result.repairCommand, result.repairAdvice);
        }
        Emit("result", std::move(line));
        return;
    }
    // The rows above already name the step that failed.
    std::string text = result.success
                           ? "Update succeeded"
                           : "Update failed (status " + std::to_string(result.status) + ")";
    if (result.success)
        text += result.nowRunning ? "; the controller now runs " + *result.nowRunning
                                  : "; the controller was not found again yet";
    PrintLines("", text + ".");
}

void EventPrinter::ShowImageChanged(int status) {
    if (m_json)
        Emit("result", {{"result", "image_changed"},
                        {"status", status},
                        {"step", RunStepName(RunStep::Load)}});
}

void EventPrinter::Emit(std::string_view type, nlohmann::ordered_json fields) {
    m_progress.EndLine();
    std::fprintf(stdout, "%s\n", JsonLine(Typed(type, std::move(fields))).c_str());
    std::fflush(stdout);
}

void EventPrinter::PrintLines(std::string_view prefix, std::string_view text) {
    m_progress.EndLine();
    const std::string time = TimeOfDay();
    for (const std::string& line : SplitLogLines(text)) {
        std::fprintf(stdout, "%s %.*s%s\n", time.c_str(), static_cast<int>(prefix.size()),
                     prefix.data(), line.c_str());
    }
    std::fflush(stdout);
}

}  // namespace tavelin::cli
