// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/x_message_box_window.h"

#include "base/win32/wide_text.h"
#include "ui/win32/system_fonts.h"
#include "ui/win32/x_message_box_layout.h"

namespace tavelin::ui::win32 {

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
constexpr int kLetterCount = 52;

const wchar_t* SystemIconName(XmbIcon icon) {
    switch (icon) {
        case XmbIcon::Stop:
            return IDI_ERROR;
        case XmbIcon::Question:
            return IDI_QUESTION;
        case XmbIcon::Exclamation:
            return IDI_WARNING;
        case XmbIcon::Information:
            return IDI_INFORMATION;
        case XmbIcon::None:
            break;
    }
    return nullptr;
}

COLORREF ToColorRef(ColorRef color) {
    return static_cast<COLORREF>(color);
}

// The font's average character size, measured over the alphabet as the dialog manager does.
SIZE BaseUnits(HDC dc) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    SIZE letters{};
    ::GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                            kLetterCount, &letters);
    return {(letters.cx / (kLetterCount / 2) + 1) / 2, metrics.tmHeight};
}

SIZE MeasureText(HDC dc, const std::wstring& text, UINT format, int maxWidth) {
    RECT rect{0, 0, maxWidth, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

int WorkAreaWidth(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork.right - info.rcWork.left;
}

void Place(HWND control, const RECT& rect) {
    ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

XMessageBoxWindow::XMessageBoxWindow(std::string_view text, std::string_view caption,
                                     std::uint32_t style, const XMsgBoxParams& params,
                                     DialogKind kind, DialogShownHook hook)
    : DialogWindow(kind, std::move(hook)),
      m_text(tavelin::win32::WideFromUtf8(text)),
      m_caption(tavelin::win32::WideFromUtf8(caption)),
      m_style(style),
      m_buttons(XmbButtonsFor(style, params)),
      m_defaultIndex(XmbDefaultButtonIndex(style, m_buttons.size())),
      m_escapeResult(XmbEscapeResult(m_buttons)),
      m_textColor(params.textColor),
      m_backgroundColor(params.backgroundColor) {
    for (const XmbButton& button : m_buttons)
        m_captions.push_back(tavelin::win32::WideFromUtf8(button.caption));
    if (m_backgroundColor != kDefaultColor)
        m_background.Reset(::CreateSolidBrush(ToColorRef(m_backgroundColor)));
}

int XMessageBoxWindow::RunModal(HINSTANCE module, HWND owner) {
    const DialogTemplate dialogTemplate = BuildTemplate(0);
    const INT_PTR result = RunModalIndirect(module, dialogTemplate.Get(), owner);
    return result < 0 ? 0 : static_cast<int>(result);
}

HWND XMessageBoxWindow::ShowModeless(std::unique_ptr<XMessageBoxWindow> box, HINSTANCE module,
                                     HWND owner, HWND* tracker) {
    const DialogTemplate dialogTemplate = box->BuildTemplate(WS_VISIBLE);
    // From WM_INITDIALOG on, the window owns the box and deletes it when it goes.
    bool windowOwnsBox = false;
    XMessageBoxWindow* raw = box.release();
    raw->m_modeless = true;
    raw->m_windowOwnsBox = &windowOwnsBox;
    raw->m_tracker = tracker;
    HWND window = raw->CreateModelessIndirect(module, dialogTemplate.Get(), owner);
    if (!windowOwnsBox) delete raw;
    return window;
}

DialogTemplate XMessageBoxWindow::BuildTemplate(DWORD extraStyle) const {
    DialogTemplate dialogTemplate(kBoxStyle | extraStyle, m_caption);
    if (XmbIconFor(m_style) != XmbIcon::None)
        dialogTemplate.Add({kStaticClass, L"", SS_ICON, kXmbIconId});
    dialogTemplate.Add({kStaticClass, m_text, SS_LEFT | SS_NOPREFIX, kXmbTextId});
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const DWORD kind = i == m_defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        const DWORD group = i == 0 ? WS_GROUP : 0;
        dialogTemplate.Add({kButtonClass, m_captions[i], kind | group | WS_TABSTOP,
                            static_cast<WORD>(m_buttons[i].id)});
    }
    return dialogTemplate;
}

BOOL XMessageBoxWindow::OnInitDialog() {
    if (m_windowOwnsBox != nullptr) *m_windowOwnsBox = true;
    m_windowOwnsBox = nullptr;
    m_shown = Window();
    if (m_tracker != nullptr) *m_tracker = m_shown;
    m_font = CreateMessageFont();
    for (HWND child = ::GetWindow(Window(), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
    SetIcon();
    LayOut();
    FocusDefaultButton();
    return FALSE;  // the focus is on the default button already
}

void XMessageBoxWindow::SetIcon() {
    const wchar_t* name = SystemIconName(XmbIconFor(m_style));
    if (name == nullptr) return;
    HICON icon = ::LoadIconW(nullptr, name);
    ::SendDlgItemMessageW(Window(), kXmbIconId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void XMessageBoxWindow::LayOut() {
    const WindowDc dc(Window());
    const SelectedObject font(dc.Get(), m_font.Get());
    XmbMeasures measures{};
    measures.baseUnits = BaseUnits(dc.Get());
    measures.iconSize = SystemIconName(XmbIconFor(m_style)) ? ::GetSystemMetrics(SM_CXICON) : 0;
    const int maxWidth = XmbMaxTextWidth(measures.baseUnits, WorkAreaWidth(Window()));
    measures.text = MeasureText(dc.Get(), m_text, kTextFormat, maxWidth);
    for (const std::wstring& caption : m_captions)
        measures.captionWidths.push_back(MeasureText(dc.Get(), caption, DT_SINGLELINE, 0).cx);

    const XmbLayout layout = LayOutXmb(measures);
    if (measures.iconSize > 0) Place(::GetDlgItem(Window(), kXmbIconId), layout.icon);
    Place(::GetDlgItem(Window(), kXmbTextId), layout.text);
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        Place(::GetDlgItem(Window(), m_buttons[i].id), layout.buttons[i]);

    RECT frame{0, 0, layout.client.cx, layout.client.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(Window(), GWL_STYLE)),
                         FALSE, static_cast<DWORD>(::GetWindowLongPtrW(Window(), GWL_EXSTYLE)));
    ::SetWindowPos(Window(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterOverOwner(Window(), ::GetWindow(Window(), GW_OWNER));
}

void XMessageBoxWindow::FocusDefaultButton() {
    const int id = m_buttons[m_defaultIndex].id;
    ::SendMessageW(Window(), DM_SETDEFID, static_cast<WPARAM>(id), 0);
    ::SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(Window(), id)),
                   TRUE);
}

INT_PTR XMessageBoxWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (LOWORD(wParam) == IDCANCEL) {
                Finish(m_escapeResult);
                return TRUE;
            }
            for (const XmbButton& button : m_buttons) {
                if (button.id != LOWORD(wParam)) continue;
                Finish(button.id);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            Finish(m_escapeResult);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            return ColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORBTN:
            return reinterpret_cast<INT_PTR>(m_background.Get());
        default:
            return FALSE;
    }
}

// A handled colour message must hand back a brush, or the system's defaults replace the
// colours set here.
INT_PTR XMessageBoxWindow::ColorStatic(HDC dc, HWND control) const {
    const bool colourText = ::GetDlgCtrlID(control) == kXmbTextId && m_textColor != kDefaultColor;
    if (!m_background && !colourText) return FALSE;
    ::SetBkColor(dc, m_background ? ToColorRef(m_backgroundColor) : ::GetSysColor(COLOR_BTNFACE));
    if (colourText) ::SetTextColor(dc, ToColorRef(m_textColor));
    HBRUSH brush = m_background ? m_background.Get() : ::GetSysColorBrush(COLOR_BTNFACE);
    return reinterpret_cast<INT_PTR>(brush);
}

void XMessageBoxWindow::Finish(int result) {
    if (m_modeless) {
        ::DestroyWindow(Window());
    } else {
        ::EndDialog(Window(), result);
    }
}

void XMessageBoxWindow::OnNcDestroy() {
    if (m_tracker != nullptr && *m_tracker == m_shown) *m_tracker = nullptr;
    if (m_modeless) delete this;
}

}  // namespace tavelin::ui::win32
