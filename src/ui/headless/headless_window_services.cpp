// SPDX-License-Identifier: Apache-2.0
#include "ui/headless/headless_window_services.h"

#include <utility>

namespace tavelin::ui::headless {

HeadlessWindowServices::HeadlessWindowServices(CallLog* log) : m_log(log) {}

int HeadlessWindowServices::XMessageBox(std::string_view text, std::string_view caption,
                                        std::uint32_t style, const XMsgBoxParams& params) {
    int answer = kIdOk;
    if (!m_boxAnswers.empty()) {
        answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
    }
    m_boxes.push_back(Box{std::string(text), std::string(caption), style, params, answer});
    if (m_log) m_log->Add("windows.XMessageBox(\"" + std::string(caption) + "\")");
    RunWhileOpen();
    return answer;
}

std::optional<std::filesystem::path> HeadlessWindowServices::ShowFileOpenDialog(
    const FileOpenRequest& request) {
    m_fileRequests.push_back(request);
    if (m_log) m_log->Add("windows.ShowFileOpenDialog(\"" + request.title + "\")");
    m_fileDialogOpen = true;
    m_fileDialogCancelled = false;
    RunWhileOpen();
    m_fileDialogOpen = false;
    std::optional<std::filesystem::path> answer;
    if (!m_fileAnswers.empty()) {
        answer = std::move(m_fileAnswers.front());
        m_fileAnswers.pop_front();
    }
    if (m_fileDialogCancelled) return std::nullopt;
    return answer;
}

void HeadlessWindowServices::CancelFileDialog() {
    if (m_log) m_log->Add("windows.CancelFileDialog()");
    if (!m_fileDialogOpen) return;
    m_fileDialogCancelled = true;
    ++m_fileDialogCancels;
}

void HeadlessWindowServices::ShowHelpDialog(std::string_view leadIn) {
    m_helpLeadIns.emplace_back(leadIn);
    if (m_log) m_log->Add("windows.ShowHelpDialog(\"" + std::string(leadIn) + "\")");
    RunWhileOpen();
}

void HeadlessWindowServices::ShowAboutBox() {
    ++m_aboutBoxes;
    if (m_log) m_log->Add("windows.ShowAboutBox()");
}

void HeadlessWindowServices::ShowNotice(std::string_view text, std::string_view caption,
                                        std::uint32_t style, const XMsgBoxParams& params) {
    m_notices.push_back(Box{std::string(text), std::string(caption), style, params, 0});
    if (m_log) m_log->Add("windows.ShowNotice(\"" + std::string(caption) + "\")");
}

void HeadlessWindowServices::RunWhileOpen() {
    // Taken out first, so an action that opens another box does not run itself again.
    std::function<void()> action = std::exchange(m_whileOpen, nullptr);
    if (action) action();
}

}  // namespace tavelin::ui::headless
