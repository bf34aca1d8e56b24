// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/auto_answer_window_services.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

namespace tavelin::ui::qt {

namespace {

// About five seconds of looking before giving up on a dialog that never opened.
constexpr int kMaxPolls = 500;

// Clicks rather than accepts where possible, so the button's own handlers run and decide the
// dialog's result. The return after the click keeps it to one button per dialog; accept() is the
// fallback when no default button is visible and enabled.
void PressDefault(QDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    dialog.accept();
}

using DialogFinder = QDialog* (*)();

// A modal widget that is not a QDialog gives null here, which the polling treats as not open yet.
QDialog* ActiveModalDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// The file dialog is not modal, so it is found among the windows instead.
QDialog* OpenFileDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// Has to be called before the dialog opens, since a modal call blocks its caller and the timer
// then fires in the dialog's own event loop. The first look comes after delayMs; each miss arms
// another timer with one poll fewer, until pollsLeft is 0 and it stops silently.
void AnswerWhenOpen(int delayMs, int pollsLeft, DialogFinder find) {
    // With qApp as context, a pending look is dropped when the application object goes away.
    QTimer::singleShot(delayMs, qApp, [pollsLeft, find] {
        QDialog* dialog = find();
        if (dialog != nullptr) {
            PressDefault(*dialog);
        } else if (pollsLeft > 0) {
            AnswerWhenOpen(AutoAnswerWindowServices::kPollMs, pollsLeft - 1, find);
        }
    });
}

}  // namespace

AutoAnswerWindowServices::AutoAnswerWindowServices(WindowServices& inner,
                                                   std::optional<std::filesystem::path> file,
                                                   int answerDelayMs)
    : m_inner(inner), m_file(std::move(file)), m_answerDelayMs(answerDelayMs) {}

void AutoAnswerWindowServices::AnswerNextModal() const {
    AnswerWhenOpen(m_answerDelayMs, kMaxPolls, &ActiveModalDialog);
}

int AutoAnswerWindowServices::XMessageBox(std::string_view text, std::string_view caption,
                                          std::uint32_t style, const XMsgBoxParams& params) {
    // Recorded before the blocking call, so Shown() already lists the box while it is open; its
    // result follows only after it closes.
    m_shown.emplace_back(caption);
    AnswerNextModal();
    const int result = m_inner.XMessageBox(text, caption, style, params);
    m_boxResults.push_back(result);
    return result;
}

std::optional<std::filesystem::path> AutoAnswerWindowServices::ShowFileOpenDialog(
    const FileOpenRequest& request) {
    // Without a preset file the inner dialog is shown and answered by polling. With one, the inner
    // services are not called, and the same file answers later requests until SetFile changes it.
    if (!m_file) {
        AnswerWhenOpen(m_answerDelayMs, kMaxPolls, &OpenFileDialog);
        return m_inner.ShowFileOpenDialog(request);
    }
    m_shown.push_back("File: " + request.title);
    return m_file;
}

void AutoAnswerWindowServices::CancelFileDialog() {
    m_inner.CancelFileDialog();
}

void AutoAnswerWindowServices::ShowHelpDialog(std::string_view leadIn) {
    m_shown.push_back("Help: " + std::string(leadIn));
    AnswerNextModal();
    m_inner.ShowHelpDialog(leadIn);
}

void AutoAnswerWindowServices::ShowAboutBox() {
    m_shown.emplace_back("About");
    AnswerNextModal();
    m_inner.ShowAboutBox();
}

// No answer is scheduled: a pending one could press the default button of a modal dialog opened
// later.
void AutoAnswerWindowServices::ShowNotice(std::string_view text, std::string_view caption,
                                          std::uint32_t style, const XMsgBoxParams& params) {
    m_shown.push_back("Notice: " + std::string(caption));
    m_inner.ShowNotice(text, caption, style, params);
}

}  // namespace tavelin::ui::qt
