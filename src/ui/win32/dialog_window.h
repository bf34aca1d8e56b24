// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include "ui/win32/dialog_shown_hook.h"

namespace tavelin::ui::win32 {

// The C++ object behind one dialog window: routes the dialog's messages to the object and
// tells the shown-hook when the dialog has set itself up.
class DialogWindow {
  public:
    DialogWindow(DialogKind kind, DialogShownHook hook);
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;
    virtual ~DialogWindow() = default;

    [[nodiscard]] HWND Window() const { return m_hWnd; }

  protected:
    // Modal runs return the value given to EndDialog, or -1 when the dialog could not open.
    INT_PTR RunModal(HINSTANCE module, int templateId, HWND owner);
    INT_PTR RunModalIndirect(HINSTANCE module, const DLGTEMPLATE* dialogTemplate, HWND owner);
    HWND CreateModelessIndirect(HINSTANCE module, const DLGTEMPLATE* dialogTemplate, HWND owner);

    // TRUE lets the system put the focus on the first tab stop.
    virtual BOOL OnInitDialog() = 0;
    // Any other message; returns what a dialog procedure returns (FALSE: not handled).
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The window is gone; a self-owned object may delete itself here, as the last step.
    virtual void OnNcDestroy() {}

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR InitDialog(HWND dialog);

    HWND m_hWnd = nullptr;
    DialogKind m_kind;
    DialogShownHook m_hook;
};

// Centres `window` over `owner` (over the work area when there is none), kept inside the
// work area of the owner's monitor.
void CenterOverOwner(HWND window, HWND owner);

}  // namespace tavelin::ui::win32
