// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_window_services.h"

#include <memory>
#include <utility>

#include "ui/win32/c_about_dlg.h"
#include "ui/win32/c_help_dlg.h"
#include "ui/win32/x_message_box_window.h"

namespace tavelin::ui::win32 {

Win32WindowServices::Win32WindowServices(FileOpenChooser chooser, LinkOpener opener,
                                         HINSTANCE module)
    : m_chooser(std::move(chooser)), m_opener(std::move(opener)), m_module(module) {}

Win32WindowServices::~Win32WindowServices() {
    if (m_notice != nullptr) ::DestroyWindow(m_notice);
}

int Win32WindowServices::XMessageBox(std::string_view text, std::string_view caption,
                                     std::uint32_t style, const XMsgBoxParams& params) {
    XMessageBoxWindow box(text, caption, style, params, DialogKind::MessageBox, m_hook);
    return box.RunModal(m_module, m_owner);
}

std::optional<std::filesystem::path> Win32WindowServices::ShowFileOpenDialog(
    const FileOpenRequest& request) {
    if (!m_chooser) return std::nullopt;
    return m_chooser(request);
}

void Win32WindowServices::CancelFileDialog() {
    CancelCommonItemFileOpen();
}

void Win32WindowServices::ShowHelpDialog(std::string_view leadIn) {
    CHelpDlg help(m_opener, m_hook);
    help.m_strTip = leadIn;
    help.DoModal(m_module, m_owner);
}

void Win32WindowServices::ShowAboutBox() {
    CAboutDlg about(m_hook);
    about.DoModal(m_module, m_owner);
}

void Win32WindowServices::ShowNotice(std::string_view text, std::string_view caption,
                                     std::uint32_t style, const XMsgBoxParams& params) {
    if (m_notice != nullptr) ::DestroyWindow(m_notice);
    // Shown without a loop of its own: whatever called it (a message dispatched by an
    // update's pump) goes on at once.
    auto notice = std::make_unique<XMessageBoxWindow>(text, caption, style, params,
                                                      DialogKind::Notice, m_hook);
    static_cast<void>(
        XMessageBoxWindow::ShowModeless(std::move(notice), m_module, m_owner, &m_notice));
}

}  // namespace tavelin::ui::win32
