// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <string>

#include "ui/ui_texts.h"
#include "ui/win32/c_hyperlink.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/unique_gdi.h"

namespace tavelin::ui::win32 {

// The help dialog on its template: a centred lead-in line, the link to the manual-update
// help page, and "Close". Enter (unless the link has the focus), Escape, the close box and
// "Close" all end it the same way.
class CHelpDlg final : public DialogWindow {
  public:
    static constexpr const char* kDefaultTip = kHelpDefaultLeadIn;
    static constexpr const char* kLinkText = kHelpLinkText;

    explicit CHelpDlg(LinkOpener opener = ShellLinkOpener(), DialogShownHook hook = {});

    // Runs the dialog modally on the module's template; the result is of no interest.
    void DoModal(HINSTANCE module, HWND owner);

    // The lead-in line (UTF-8); a caller may replace it before running the dialog.
    std::string m_strTip = kDefaultTip;

  private:
    BOOL OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void InitLink();
    void FitWidthToLink();

    CHyperlink m_link;
    UniqueFont m_font;  // the lead-in's and the button's; outlives the dialog's window
};

}  // namespace tavelin::ui::win32
