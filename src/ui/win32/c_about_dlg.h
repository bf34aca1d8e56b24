// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include "ui/win32/dialog_window.h"

namespace tavelin::ui::win32 {

// The About box on its template: icon, "Tavelin, Version 1.0.1.11" and OK. OK, Enter,
// Escape and the close box end it.
class CAboutDlg final : public DialogWindow {
  public:
    explicit CAboutDlg(DialogShownHook hook = {});

    void DoModal(HINSTANCE module, HWND owner);

  private:
    BOOL OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace tavelin::ui::win32
