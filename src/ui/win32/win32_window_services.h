// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <utility>

#include "ui/win32/dialog_shown_hook.h"
#include "ui/win32/file_open_chooser.h"
#include "ui/win32/link_opener.h"
#include "ui/window_services.h"

namespace tavelin::ui::win32 {

// The boxes and dialogs as native dialogs, each modal to the owner window but the notice and
// the file dialog, which has no owner.
// The help and About dialogs come from the module's dialog templates.
class Win32WindowServices final : public ui::WindowServices {
  public:
    explicit Win32WindowServices(FileOpenChooser chooser = CommonItemFileOpenChooser(),
                                 LinkOpener opener = ShellLinkOpener(),
                                 HINSTANCE module = ::GetModuleHandleW(nullptr));
    Win32WindowServices(const Win32WindowServices&) = delete;
    Win32WindowServices& operator=(const Win32WindowServices&) = delete;
    // Closes a notice still open.
    ~Win32WindowServices() override;

    // The main dialog, once it exists; every box is owned by it.
    void SetOwner(HWND owner) { m_owner = owner; }
    // Who answers the file dialog from now on (an unattended run answers it itself).
    void SetFileOpenChooser(FileOpenChooser chooser) { m_chooser = std::move(chooser); }
    // Called with each dialog shown, once it has set itself up.
    void SetDialogShownHook(DialogShownHook hook) { m_hook = std::move(hook); }
    // The open notice, or null: a message loop hands it keyboard messages (IsDialogMessage).
    [[nodiscard]] HWND NoticeWindow() const { return m_notice; }

    int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;
    std::optional<std::filesystem::path> ShowFileOpenDialog(
        const FileOpenRequest& request) override;
    // Closes the system's file dialog if it is open (an injected chooser has none).
    void CancelFileDialog() override;
    void ShowHelpDialog(std::string_view leadIn) override;
    void ShowAboutBox() override;
    // One notice at a time: a second one replaces the one still open.
    void ShowNotice(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;

  private:
    FileOpenChooser m_chooser;
    LinkOpener m_opener;
    HINSTANCE m_module;
    HWND m_owner = nullptr;
    HWND m_notice = nullptr;
    DialogShownHook m_hook;
};

}  // namespace tavelin::ui::win32
