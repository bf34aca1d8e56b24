// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/c_about_dlg.h"

#include <utility>

#include "win32res/resource_ids.h"

namespace tavelin::ui::win32 {

// Runs the About box modally on its resource template. OnInitDialog centres it over the owner, and
// OnMessage ends it on OK, Cancel or WM_CLOSE and leaves other messages to the dialog manager.
CAboutDlg::CAboutDlg(DialogShownHook hook) : DialogWindow(DialogKind::About, std::move(hook)) {}

void CAboutDlg::DoModal(HINSTANCE module, HWND owner) {
    static_cast<void>(RunModal(module, IDD_ABOUTBOX, owner));
}

BOOL CAboutDlg::OnInitDialog() {
    CenterOverOwner(Window(), ::GetWindow(Window(), GW_OWNER));
    return TRUE;
}

INT_PTR CAboutDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // WM_CLOSE carries no control id, so it ends with IDCANCEL.
    const bool ends =
        (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) ||
        message == WM_CLOSE;
    if (!ends) return FALSE;
    ::EndDialog(Window(), message == WM_CLOSE ? IDCANCEL : LOWORD(wParam));
    return TRUE;
}

}  // namespace tavelin::ui::win32
