// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_services.h"

namespace tavelin::ui::qt {

// Shows every box and dialog through the inner services and answers it after a delay by
// pressing its default button; the file dialog is skipped and answered with a preset file.
// For unattended runs (the demo script, widget tests); never part of the normal program.
class AutoAnswerWindowServices final : public WindowServices {
  public:
    // How often to look again for a dialog that has not opened yet.
    static constexpr int kPollMs = 10;

    AutoAnswerWindowServices(WindowServices& inner, std::optional<std::filesystem::path> file,
                             int answerDelayMs);

    // The file the next file dialogs answer with; none shows the real dialog.
    void SetFile(std::optional<std::filesystem::path> file) { m_file = std::move(file); }

    int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;
    std::optional<std::filesystem::path> ShowFileOpenDialog(
        const FileOpenRequest& request) override;
    void CancelFileDialog() override;
    void ShowHelpDialog(std::string_view leadIn) override;
    void ShowAboutBox() override;
    // Shown as it is and left open: it does not wait for an answer.
    void ShowNotice(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;

    // What was shown, in order: a box's caption, "Help: " and the lead-in, "About", "Notice: "
    // and the notice's caption.
    [[nodiscard]] const std::vector<std::string>& Shown() const { return m_shown; }
    // The value each box returned, in order.
    [[nodiscard]] const std::vector<int>& BoxResults() const { return m_boxResults; }

  private:
    void AnswerNextModal() const;

    WindowServices& m_inner;
    std::optional<std::filesystem::path> m_file;
    int m_answerDelayMs;
    std::vector<std::string> m_shown;
    std::vector<int> m_boxResults;
};

}  // namespace tavelin::ui::qt
