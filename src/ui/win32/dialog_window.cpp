// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/dialog_window.h"

#include <algorithm>
#include <utility>

namespace tavelin::ui::win32 {

// Ties a C++ object to a dialog window. The run and create methods pass `this` as the creation
// parameter; DialogProc stores it at WM_INITDIALOG and from then on forwards messages to the
// virtual OnMessage, whose default leaves them to the dialog manager. The object must live until
// WM_NCDESTROY, where the tie is cut. CenterOverOwner uses none of this and works on the windows
// it is given.
DialogWindow::DialogWindow(DialogKind kind, DialogShownHook hook)
    : m_kind(kind), m_hook(std::move(hook)) {}

INT_PTR DialogWindow::RunModal(HINSTANCE module, int templateId, HWND owner) {
    return ::DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR DialogWindow::RunModalIndirect(HINSTANCE module, const DLGTEMPLATE* dialogTemplate,
                                       HWND owner) {
    return ::DialogBoxIndirectParamW(module, dialogTemplate, owner, &DialogProc,
                                     reinterpret_cast<LPARAM>(this));
}

HWND DialogWindow::CreateModelessIndirect(HINSTANCE module, const DLGTEMPLATE* dialogTemplate,
                                          HWND owner) {
    return ::CreateDialogIndirectParamW(module, dialogTemplate, owner, &DialogProc,
                                        reinterpret_cast<LPARAM>(this));
}

INT_PTR DialogWindow::OnMessage(UINT, WPARAM, LPARAM) {
    return FALSE;
}

INT_PTR DialogWindow::InitDialog(HWND dialog) {
    m_hWnd = dialog;
    const BOOL result = OnInitDialog();
    // The hook may end the dialog (and with a notice, delete this object): nothing of this
    // object is touched after it.
    if (m_hook) {
        // A copy on the stack, because deleting this object would destroy m_hook while it is still
        // running.
        const DialogShownHook hook = m_hook;
        hook(dialog, m_kind);
    }
    return result;
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogWindow*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        return self->InitDialog(dialog);
    }
    auto* self = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored
    // yet.
    if (self == nullptr) return FALSE;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        // Comes last, after the pointer and handle are cleared, so an override may give up the
        // object: nothing of it is used afterwards.
        self->OnNcDestroy();
        return FALSE;
    }
    return self->OnMessage(message, wParam, lParam);
}

void CenterOverOwner(HWND window, HWND owner) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    HMONITOR monitor =
        ::MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    const RECT area = info.rcWork;
    // Without an owner the window is centred in the monitor's work area.
    RECT around = area;
    if (owner != nullptr) ::GetWindowRect(owner, &around);
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    LONG left = around.left + (around.right - around.left - width) / 2;
    LONG top = around.top + (around.bottom - around.top - height) / 2;
    // Keeps the window inside the work area. With an area from 0 to 1920, a width of 400 and a
    // centred left of 1700, min gives 1520. The outer max wins for a window wider than the area,
    // so its left edge stays visible.
    left = std::max(area.left, std::min(left, area.right - width));
    top = std::max(area.top, std::min(top, area.bottom - height));
    ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tavelin::ui::win32
