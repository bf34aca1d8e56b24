// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/c_help_dlg.h"

#include "base/win32/wide_text.h"
#include "ui/help_url.h"
#include "ui/win32/system_fonts.h"
#include "win32res/resource_ids.h"

namespace tavelin::ui::win32 {

namespace {

// Shows the help dialog with its lead-in line, link and close button. OnInitDialog sets fonts and
// texts, then hands the link control to m_link, which InitLink styles and sizes. FitWidthToLink
// widens the dialog if the link needs it, and centring comes last because it uses the final frame
// size. OnMessage ends the dialog.
constexpr int kLinkPointSize = 240;  // tenths of a point
constexpr int kMarginDu = 7;
constexpr ColorRef kLinkNormal = Rgb(0, 196, 255);
constexpr ColorRef kLinkHover = Rgb(0, 128, 255);
constexpr ColorRef kLinkVisited = Rgb(128, 0, 128);

// Gives the rectangle in the parent's client coordinates, the ones SetWindowPos takes for a child;
// the two corners are mapped as two points.
RECT ChildRect(HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void Resize(HWND window, LONG width, LONG height) {
    ::SetWindowPos(window, nullptr, 0, 0, width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CHelpDlg::CHelpDlg(LinkOpener opener, DialogShownHook hook)
    : DialogWindow(DialogKind::Help, std::move(hook)), m_link(std::move(opener)) {}

void CHelpDlg::DoModal(HINSTANCE module, HWND owner) {
    static_cast<void>(RunModal(module, IDD_HELP_DIALOG, owner));
}

BOOL CHelpDlg::OnInitDialog() {
    m_font = CreateKaiFont(Window());
    const auto font = reinterpret_cast<WPARAM>(m_font.Get());
    HWND tip = ::GetDlgItem(Window(), IDC_HELP_TIP);
    ::SendMessageW(tip, WM_SETFONT, font, FALSE);
    ::SetWindowTextW(tip, tavelin::win32::WideFromUtf8(m_strTip).c_str());
    ::SendDlgItemMessageW(Window(), IDC_HELP_CLOSE, WM_SETFONT, font, FALSE);
    // If the control cannot be taken over, the link setup is skipped and the dialog still opens.
    if (m_link.SubclassDlgItem(Window(), IDC_HELP_LINK)) InitLink();
    CenterOverOwner(Window(), ::GetWindow(Window(), GW_OWNER));
    return TRUE;  // the focus goes to "Close", the first tab stop
}

void CHelpDlg::InitLink() {
    const std::wstring url = tavelin::win32::WideFromUtf8(HelpUrl);
    // Has to be off before the first drawing, or the link would swap its 24-point face for the
    // dialog's font after it was sized.
    m_link.m_bUseParentFont = false;
    m_link.SetAlignStyle(CHyperlink::Align::Left);
    // Sized twice: first to the template text, then to the real text in the link's own
    // face, so the link ends up vertically centred on its template slot.
    static_cast<void>(m_link.SizeToContent(true, false));
    ::InvalidateRect(m_link.Window(), nullptr, TRUE);
    m_link.SetURL(url);
    ::SetWindowTextW(m_link.Window(), tavelin::win32::WideFromUtf8(kLinkText).c_str());
    m_link.SetTooltip(tavelin::win32::WideFromUtf8(kHelpLinkTooltipPrefix) + url);
    m_link.SetLinkPointFont(kKaiFace, kLinkPointSize);
    static_cast<void>(m_link.SizeToContent(true, false));
    ::InvalidateRect(m_link.Window(), nullptr, TRUE);
    m_link.m_clrNormal = kLinkNormal;
    m_link.m_clrHover = kLinkHover;
    m_link.m_clrVisited = kLinkVisited;
    FitWidthToLink();
}

// The link text in its 24-point face can be wider than the template; widen the dialog
// rather than cut the link off, and keep "Close" at the right edge.
void CHelpDlg::FitWidthToLink() {
    // The 7 dialog units sit in `right` because MapDialogRect converts the rectangle to pixels in
    // place and only that field is read back.
    RECT margin{0, 0, kMarginDu, 0};
    ::MapDialogRect(Window(), &margin);
    RECT client{};
    ::GetClientRect(Window(), &client);
    // A link ending at 520 with a 12-pixel margin in a 500-pixel client area gives 520 + 12 - 500
    // = 32 pixels to add.
    const LONG grow = ChildRect(m_link.Window()).right + margin.right - client.right;
    if (grow <= 0) return;
    RECT frame{};
    ::GetWindowRect(Window(), &frame);
    // Borders keep their width, so adding to the outer frame adds the same amount to the client
    // area.
    Resize(Window(), frame.right - frame.left + grow, frame.bottom - frame.top);
    HWND close = ::GetDlgItem(Window(), IDC_HELP_CLOSE);
    const RECT closeRect = ChildRect(close);
    ::SetWindowPos(close, nullptr, closeRect.left + grow, closeRect.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The lead-in grows as well, so that its centred text stays in the middle of the wider dialog.
    HWND tip = ::GetDlgItem(Window(), IDC_HELP_TIP);
    const RECT tipRect = ChildRect(tip);
    Resize(tip, tipRect.right - tipRect.left + grow, tipRect.bottom - tipRect.top);
}

INT_PTR CHelpDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDC_HELP_CLOSE:
                    ::EndDialog(Window(), IDOK);
                    return TRUE;
                case IDCANCEL:
                    ::EndDialog(Window(), IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            ::EndDialog(Window(), IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace tavelin::ui::win32
