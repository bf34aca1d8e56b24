// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/headless/call_log.h"
#include "ui/window_services.h"

namespace tavelin::ui::headless {

// Boxes and dialogs answered from a script instead of a user. Each box takes the next
// queued answer (kIdOk when none is queued); each file dialog the next queued path
// (cancelled when none is queued). Everything shown is recorded.
class HeadlessWindowServices final : public WindowServices {
  public:
    struct Box {
        std::string text;
        std::string caption;
        std::uint32_t style = 0;
        XMsgBoxParams params;
        int answer = 0;
    };

    explicit HeadlessWindowServices(CallLog* log = nullptr);

    int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;
    std::optional<std::filesystem::path> ShowFileOpenDialog(
        const FileOpenRequest& request) override;
    // While the action set by SetWhileOpen runs, the dialog counts as open and may be
    // cancelled; a cancelled dialog still takes its queued answer, and returns nullopt.
    void CancelFileDialog() override;
    void ShowHelpDialog(std::string_view leadIn) override;
    void ShowAboutBox() override;
    void ShowNotice(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;

    void QueueBoxAnswer(int button) { m_boxAnswers.push_back(button); }
    // nullopt: the user cancels the dialog.
    void QueueFileAnswer(std::optional<std::filesystem::path> path) {
        m_fileAnswers.push_back(std::move(path));
    }
    // Runs while a box, the help dialog or the file dialog is open (for example to press a
    // control meanwhile, which an ownerless file dialog allows).
    void SetWhileOpen(std::function<void()> action) { m_whileOpen = std::move(action); }

    [[nodiscard]] const std::vector<Box>& Boxes() const { return m_boxes; }
    [[nodiscard]] const std::vector<FileOpenRequest>& FileRequests() const {
        return m_fileRequests;
    }
    [[nodiscard]] const std::vector<std::string>& HelpLeadIns() const { return m_helpLeadIns; }
    [[nodiscard]] int AboutBoxCount() const { return m_aboutBoxes; }
    [[nodiscard]] bool FileDialogOpen() const { return m_fileDialogOpen; }
    // Cancel requests that found a file dialog open.
    [[nodiscard]] int FileDialogCancels() const { return m_fileDialogCancels; }
    // Notices: boxes that were not waited for (answer 0).
    [[nodiscard]] const std::vector<Box>& Notices() const { return m_notices; }
    [[nodiscard]] bool ScriptUsedUp() const {
        return m_boxAnswers.empty() && m_fileAnswers.empty();
    }

  private:
    void RunWhileOpen();

    CallLog* m_log;
    std::deque<int> m_boxAnswers;
    std::deque<std::optional<std::filesystem::path>> m_fileAnswers;
    std::function<void()> m_whileOpen;
    std::vector<Box> m_boxes;
    std::vector<FileOpenRequest> m_fileRequests;
    std::vector<std::string> m_helpLeadIns;
    std::vector<Box> m_notices;
    int m_aboutBoxes = 0;
    bool m_fileDialogOpen = false;
    bool m_fileDialogCancelled = false;
    int m_fileDialogCancels = 0;
};

}  // namespace tavelin::ui::headless
