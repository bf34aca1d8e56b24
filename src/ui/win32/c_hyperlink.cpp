// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/c_hyperlink.h"

#include <commctrl.h>
#include <windowsx.h>

#include <utility>

#include "base/win32/wide_text.h"
#include "ui/win32/system_fonts.h"

namespace tavelin::ui::win32 {

namespace {

// Turns a dialog's static control into a clickable link by subclassing it. SubclassDlgItem
// registers SubclassProc with this object as its data; OnMessage then offers each message to OnKey
// and OnMouse, handles painting and focus itself and leaves the rest to the control. Input ends in
// Open, which calls the opener and marks the link visited; the hover and visited flags choose the
// colour at the next paint. SizeToContent needs the control, so it comes after SubclassDlgItem.
// The object must stay in place while subclassed, and Detach cuts the tie from either side.
constexpr UINT_PTR kSubclassId = 0x4C4E4B31;  // one per window; any fixed number
// The window property that leads from a taken-over window back to its link.
constexpr const wchar_t* kLinkProperty = L"TavelinHyperlink";
constexpr int kTextMarginPx = 6;
// Bit 30 of a key message's lParam holds the previous key state; it is set on auto-repeat.
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
constexpr ColorRef kPurple = Rgb(128, 0, 128);

bool IsActivationKey(WPARAM key) {
    return key == VK_SPACE || key == VK_RETURN;
}

bool IsActivationChar(WPARAM character) {
    return character == L' ' || character == L'\r';
}

// The dialog manager turns Enter into the default button unless the focused control asks
// for the key itself.
bool WantsMessage(const MSG* msg) {
    // WM_GETDLGCODE carries no message when the dialog manager asks about the control in general.
    if (msg == nullptr) return false;
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) return IsActivationKey(msg->wParam);
    return msg->message == WM_CHAR && IsActivationChar(msg->wParam);
}

UINT AlignFormat(CHyperlink::Align align) {
    switch (align) {
        case CHyperlink::Align::Right:
            return DT_RIGHT;
        case CHyperlink::Align::Center:
            return DT_CENTER;
        case CHyperlink::Align::Left:
            break;
    }
    return DT_LEFT;
}

LOGFONTW FaceDescription(std::wstring_view face) {
    LOGFONTW description{};
    // Copies at most 31 characters; the zeroed structure supplies the terminator.
    face.copy(description.lfFaceName, LF_FACESIZE - 1);
    return description;
}

}  // namespace

// m_clrHover copies m_clrNormal, so m_clrNormal must stay declared before it. The message font set
// here serves until a caller or the parent's font replaces it.
CHyperlink::CHyperlink(LinkOpener opener)
    : m_clrNormal(static_cast<ColorRef>(::GetSysColor(COLOR_HOTLIGHT))),
      m_clrHover(m_clrNormal),
      m_clrVisited(kPurple),
      m_opener(std::move(opener)) {
    const LOGFONTW base = MessageFontDescription();
    SetLinkFont(base.lfFaceName, base.lfHeight, base.lfItalic != 0, base.lfWeight > FW_NORMAL);
}

// The tooltip goes first because Detach forgets its handle. If the window was destroyed earlier,
// WM_NCDESTROY has already cleared both handles and nothing is left to do.
CHyperlink::~CHyperlink() {
    if (m_tooltip != nullptr && ::IsWindow(m_tooltip)) ::DestroyWindow(m_tooltip);
    if (m_hWnd != nullptr) Detach();
}

bool CHyperlink::SubclassDlgItem(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    // One object serves one control: a second call fails while the first control is still held.
    if (control == nullptr || m_hWnd != nullptr) return false;
    if (::SetWindowSubclass(control, &SubclassProc, kSubclassId,
                            reinterpret_cast<DWORD_PTR>(this)) == FALSE)
        return false;
    m_hWnd = control;
    ::SetPropW(control, kLinkProperty, this);
    CreateTooltip(dialog);
    return true;
}

const CHyperlink* CHyperlink::FromWindow(HWND window) {
    return static_cast<const CHyperlink*>(::GetPropW(window, kLinkProperty));
}

void CHyperlink::CreateTooltip(HWND dialog) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&classes);
    auto* module = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    m_tooltip =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, module, nullptr);
    if (m_tooltip == nullptr) return;
    TOOLINFOW tool{};
    // This size leaves out the trailing lpReserved member, which version 5 of the common controls
    // does not accept.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages itself, so none need relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = m_tooltipText.data();
    ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CHyperlink::SetTooltip(std::wstring_view text) {
    // Stored even when there is no tooltip yet, because CreateTooltip uses this text when the
    // control is taken over later.
    m_tooltipText = text;
    if (m_tooltip == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tooltip finds its tool by hwnd and uId together, so both must match what CreateTooltip
    // registered.
    tool.hwnd = ::GetParent(m_hWnd);
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = m_tooltipText.data();
    ::SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CHyperlink::SetLinkFont(std::wstring_view face, LONG height, bool italic, bool bold) {
    LOGFONTW description = FaceDescription(face);
    description.lfHeight = height;
    description.lfItalic = italic ? TRUE : FALSE;
    description.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    m_fontNormal.Reset(::CreateFontIndirectW(&description));
    // The underlined font is a copy of the plain one, so it is out of date now; DrawingFont makes
    // a new one when next asked.
    m_bUnderlineReady = false;
    // m_pParent stays null until the first drawing, so setting a font before that, as the
    // constructor does, asks for no repaint.
    if (m_pParent != nullptr) Invalidate();
}

void CHyperlink::SetLinkPointFont(std::wstring_view face, int tenthsOfPoint) {
    LOGFONTW description = FaceDescription(face);
    description.lfWeight = FW_NORMAL;
    m_fontNormal = CreatePointFont(description, tenthsOfPoint, m_hWnd);
    m_bUnderlineReady = false;
    if (m_pParent != nullptr) Invalidate();
}

LOGFONTW CHyperlink::LinkFontDescription() const {
    LOGFONTW description{};
    ::GetObjectW(m_fontNormal.Get(), sizeof(description), &description);
    return description;
}

SIZE CHyperlink::SizeToContent(bool vCenter, bool hCenter) {
    const WindowDc dc(m_hWnd);
    const SelectedObject font(dc.Get(), m_fontNormal.Get());
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // DT_CALCRECT draws nothing and only fits this rectangle to the text. A text of 100 x 20
    // pixels becomes 112 x 32 with the margin on both sides.
    RECT text = client;
    const std::wstring shown = WindowText();
    ::DrawTextW(dc.Get(), shown.c_str(), static_cast<int>(shown.size()), &text,
                DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    ::InflateRect(&text, kTextMarginPx, kTextMarginPx);
    const SIZE size{text.right - text.left, text.bottom - text.top};
    constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
    // Without centring the top left corner stays where it is and only the size changes.
    if (!vCenter && !hCenter) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, kKeep | SWP_NOMOVE);
        return size;
    }
    ::MapWindowPoints(m_hWnd, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&client), 2);
    // Integer halving truncates toward zero, also when the control grows.
    const LONG dx = hCenter ? (client.right - client.left - size.cx) / 2 : 0;
    // A slot 24 pixels high at top 50 and a new height of 32 give (24 - 32) / 2 = -4, so the
    // control moves to 46 and overhangs its slot equally above and below.
    const LONG dy = vCenter ? (client.bottom - client.top - size.cy) / 2 : 0;
    ::SetWindowPos(m_hWnd, nullptr, client.left + dx, client.top + dy, size.cx, size.cy, kKeep);
    return size;
}

ColorRef CHyperlink::CurrentTextColor() const {
    // Hover wins over visited, so a visited link still reacts to the mouse.
    if (m_bHover) return m_clrHover;
    return m_bVisited ? m_clrVisited : m_clrNormal;
}

LRESULT CALLBACK CHyperlink::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self) {
    auto* link = reinterpret_cast<CHyperlink*>(self);
    if (message == WM_NCDESTROY) {
        // Last message of the window: the link lets go first, and the message is then passed on
        // with the `window` parameter because m_hWnd is already null.
        link->Detach();
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    return link->OnMessage(message, wParam, lParam);
}

LRESULT CHyperlink::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (OnKey(message, wParam, lParam) || OnMouse(message, lParam)) return 0;
    switch (message) {
        case WM_GETDLGCODE: {
            // The control's own answer is kept and only extended, and only for the keys the link
            // handles.
            LRESULT code = ::DefSubclassProc(m_hWnd, message, wParam, lParam);
            if (WantsMessage(reinterpret_cast<const MSG*>(lParam))) code |= DLGC_WANTMESSAGE;
            return code;
        }
        // TRUE ends the cursor handling here; passing the message on would let the default cursor
        // replace the hand.
        case WM_SETCURSOR:
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painted with the text, without flicker
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SETTEXT:
            // Forgets a half-finished key press, so a key pressed here and released after the
            // focus has moved cannot open the link later. The message still goes on to the
            // control.
            m_bKeyDown = false;
            Invalidate();
            break;
        default:
            break;
    }
    return ::DefSubclassProc(m_hWnd, message, wParam, lParam);
}

// Space and Enter open the link once, on release; both edges are swallowed.
bool CHyperlink::OnKey(UINT message, WPARAM key, LPARAM flags) {
    switch (message) {
        case WM_KEYDOWN:
            if (!IsActivationKey(key)) return false;
            // Only a fresh press arms the link. A key already held when the focus arrives sends
            // repeats, which are swallowed without arming it.
            if ((flags & kKeyWasDown) == 0) m_bKeyDown = true;
            return true;
        case WM_KEYUP:
            if (!IsActivationKey(key)) return false;
            // The flag is cleared before Open runs, so a release without its own press does
            // nothing.
            if (std::exchange(m_bKeyDown, false)) Open();
            return true;
        case WM_CHAR:
            return IsActivationChar(key);
        default:
            return false;
    }
}

// A click opens the link when the button goes up over it; hovering changes the colour.
bool CHyperlink::OnMouse(UINT message, LPARAM position) {
    switch (message) {
        // Capture brings the button-up here even if the pointer has left the control, so a press
        // can be dropped by releasing outside.
        case WM_LBUTTONDOWN:
            ::SetFocus(m_hWnd);
            ::SetCapture(m_hWnd);
            m_bPressed = true;
            return true;
        case WM_LBUTTONUP: {
            // Read before ReleaseCapture, which sends WM_CAPTURECHANGED and so clears the flag.
            if (!std::exchange(m_bPressed, false)) return true;
            ::ReleaseCapture();
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            if (::PtInRect(&client, POINT{GET_X_LPARAM(position), GET_Y_LPARAM(position)})) Open();
            return true;
        }
        // Capture lost to another window cancels the press; a later button-up then opens nothing.
        case WM_CAPTURECHANGED:
            m_bPressed = false;
            return false;
        case WM_MOUSEMOVE:
            if (!m_bHover) {
                m_bHover = true;
                // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so it is made anew each
                // time hovering starts.
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
                ::TrackMouseEvent(&track);
                Invalidate();
            }
            return false;
        case WM_MOUSELEAVE:
            m_bHover = false;
            Invalidate();
            return true;
        default:
            return false;
    }
}

void CHyperlink::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The parent's own background stands in for transparency.
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(::GetParent(m_hWnd), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(m_hWnd)));
    ::FillRect(dc, &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
    OnDraw(dc, client);
    if (::GetFocus() == m_hWnd) ::DrawFocusRect(dc, &client);
    ::EndPaint(m_hWnd, &paint);
}

void CHyperlink::OnDraw(HDC dc, const RECT& rect) {
    // Set before SettleFont, which asks this window for its font.
    m_pParent = ::GetParent(m_hWnd);
    SettleFont();
    const SelectedObject font(dc, DrawingFont());
    ::SetTextColor(dc, static_cast<COLORREF>(CurrentTextColor()));
    ::SetBkMode(dc, TRANSPARENT);
    RECT area = rect;
    const std::wstring text = WindowText();
    const UINT format =
        DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX | AlignFormat(m_align);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

// The parent's font is taken once, at the first drawing, and only when asked for.
void CHyperlink::SettleFont() {
    if (m_bFontInit) return;
    // Marked before the work because SetLinkFont below invalidates the control during a paint; the
    // paint that follows then returns at the check above.
    m_bFontInit = true;
    if (!m_bUseParentFont || m_pParent == nullptr) return;
    auto parentFont = reinterpret_cast<HFONT>(::SendMessageW(m_pParent, WM_GETFONT, 0, 0));
    LOGFONTW description{};
    // A parent that uses the system font answers WM_GETFONT with null, and the link font then
    // stays.
    if (parentFont == nullptr || ::GetObjectW(parentFont, sizeof(description), &description) == 0)
        return;
    SetLinkFont(description.lfFaceName, description.lfHeight, description.lfItalic != 0,
                description.lfWeight > FW_NORMAL);
}

HFONT CHyperlink::DrawingFont() {
    if (!m_bAlwaysUnderline && !m_bHover) return m_fontNormal.Get();
    // Made on first need from the plain font and kept until a font setter clears the flag.
    if (!m_bUnderlineReady) {
        LOGFONTW description{};
        ::GetObjectW(m_fontNormal.Get(), sizeof(description), &description);
        description.lfUnderline = TRUE;
        m_fontUnderline.Reset(::CreateFontIndirectW(&description));
        m_bUnderlineReady = true;
    }
    return m_fontUnderline.Get();
}

std::wstring CHyperlink::WindowText() const {
    // One place more than the length for the terminator, then cut to the count really copied:
    // "Help" takes 5 places and ends up with 4. The reported length may be larger than the text.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void CHyperlink::Open() {
    HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // Without a URL the control's visible text serves as the address.
    const std::wstring address = m_url.empty() ? WindowText() : m_url;
    if (m_opener) m_opener(tavelin::win32::Utf8FromWide(address));
    ::SetCursor(previous);
    m_bVisited = true;
    // Dropped so that the visited colour shows at once, though the pointer may still be over the
    // link; the next mouse move turns hover on again and renews the leave request.
    m_bHover = false;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CHyperlink::Invalidate() {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CHyperlink::Detach() {
    ::RemovePropW(m_hWnd, kLinkProperty);
    ::RemoveWindowSubclass(m_hWnd, &SubclassProc, kSubclassId);
    // Cleared only after the property and the subclass are removed, since both calls need the
    // handle. The link can then take over another control.
    m_hWnd = nullptr;
    m_tooltip = nullptr;  // owned by the dialog, gone with it
}

}  // namespace tavelin::ui::win32
