// SPDX-License-Identifier: Apache-2.0
#include "cli/event_printer.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "base/local_time.h"
#include "base/log_level.h"
#include "base/log_lines.h"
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

std::string JsonLine(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void EventPrinter::AddLog(int level, std::string_view text) {
    // A step announcement names the flash pass whose bar follows.
    if (level == kLevelInfo) m_progress.SetLabel(std::string(text));
    if (!m_json) {
        PrintLines("", text);
        return;
    }
    for (const std::string& line : SplitLogLines(text)) Emit({{"level", level}, {"text", line}});
}

void EventPrinter::ShowHelp(std::string_view leadIn) {
    if (m_json) {
        Emit({{"help", leadIn}});
        return;
    }
    PrintLines("[Help] ", std::string(leadIn) + " please see " + std::string(ui::HelpUrl));
}

void EventPrinter::ShowBox(std::string_view caption, std::string_view text) {
    if (m_json) {
        Emit({{"box", caption}, {"text", text}});
        return;
    }
    PrintLines("[" + std::string(caption) + "] ", text);
}

void EventPrinter::ShowConfirmation(std::string_view text, bool confirmed) {
    if (m_json) {
        Emit({{"box", kCaptionConfirm}, {"text", text}, {"confirmed", confirmed}});
        return;
    }
    PrintLines("[ATTENTION] ", text);
    PrintLines("[ATTENTION] ", confirmed ? "CONFIRM" : "Cancel");
}

void EventPrinter::ShowResult(bool success, int status,
                              const std::optional<std::string>& nowRunning) {
    if (m_json) {
        nlohmann::ordered_json result{{"result", success ? "success" : "failure"},
                                      {"status", status}};
        if (success)
            result["now_running"] = nowRunning ? nlohmann::ordered_json(*nowRunning) : nullptr;
        Emit(result);
        return;
    }
    std::string text =
        success ? "Update succeeded" : "Update failed (status " + std::to_string(status) + ")";
    if (success)
        text += nowRunning ? "; the controller now runs " + *nowRunning
                           : "; the controller was not found again yet";
    PrintLines("", text + ".");
}

void EventPrinter::ShowImageChanged(int status) {
    if (m_json) Emit({{"result", "image_changed"}, {"status", status}});
}

void EventPrinter::Emit(const nlohmann::ordered_json& event) {
    m_progress.EndLine();
    std::fprintf(stdout, "%s\n", JsonLine(event).c_str());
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
