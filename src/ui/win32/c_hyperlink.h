// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/message_box.h"
#include "ui/win32/link_opener.h"
#include "ui/win32/unique_gdi.h"

namespace tavelin::ui::win32 {

// A text link made from a dialog's static control: draws its own text (always underlined,
// on the parent's background) in one colour each for normal, hovered and visited; the hand
// cursor; a tooltip; a focus rectangle while focused. A mouse click, or the release of Space
// or Enter while it has the focus, opens the address once; the keys never reach the dialog,
// so Enter on the link does not close it.
class CHyperlink final {
  public:
    enum class Align { Left, Center, Right };

    explicit CHyperlink(LinkOpener opener = ShellLinkOpener());
    CHyperlink(const CHyperlink&) = delete;
    CHyperlink& operator=(const CHyperlink&) = delete;
    ~CHyperlink();

    // Takes over control `id` of `dialog` and gives it a tooltip; false without that control.
    [[nodiscard]] bool SubclassDlgItem(HWND dialog, int id);
    [[nodiscard]] HWND Window() const { return m_hWnd; }
    [[nodiscard]] HWND Tooltip() const { return m_tooltip; }
    // The link behind a taken-over window; null for any other window.
    [[nodiscard]] static const CHyperlink* FromWindow(HWND window);

    void SetURL(std::wstring_view url) { m_url = url; }
    void SetTooltip(std::wstring_view text);
    void SetAlignStyle(Align align) { m_align = align; }
    // The plain font from a face, a height in logical units (negative: character height),
    // italic and bold.
    void SetLinkFont(std::wstring_view face, LONG height, bool italic, bool bold);
    // The plain font from a face and a size in tenths of a point, upright and normal weight.
    void SetLinkPointFont(std::wstring_view face, int tenthsOfPoint);
    // The description of the plain font in use.
    [[nodiscard]] LOGFONTW LinkFontDescription() const;
    // Resizes to the text in the plain font plus 6 px on every side; a centring flag keeps
    // the control centred on its present rectangle on that axis. Returns the new size.
    SIZE SizeToContent(bool vCenter, bool hCenter);

    [[nodiscard]] bool IsVisited() const { return m_bVisited; }
    [[nodiscard]] bool IsHovered() const { return m_bHover; }
    [[nodiscard]] ColorRef CurrentTextColor() const;

    // Take the parent's font at the first drawing instead of the link font.
    bool m_bUseParentFont = true;
    ColorRef m_clrNormal;
    ColorRef m_clrHover;
    ColorRef m_clrVisited;

  private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnKey(UINT message, WPARAM key, LPARAM flags);
    bool OnMouse(UINT message, LPARAM position);
    void CreateTooltip(HWND dialog);
    void Paint();
    void OnDraw(HDC dc, const RECT& rect);
    void SettleFont();
    [[nodiscard]] HFONT DrawingFont();
    [[nodiscard]] std::wstring WindowText() const;
    void Open();
    void Invalidate();
    void Detach();

    LinkOpener m_opener;
    HWND m_hWnd = nullptr;
    HWND m_tooltip = nullptr;
    HWND m_pParent = nullptr;
    std::wstring m_url;
    std::wstring m_tooltipText;
    UniqueFont m_fontNormal;
    UniqueFont m_fontUnderline;
    bool m_bFontInit = false;
    bool m_bUnderlineReady = false;
    Align m_align = Align::Left;
    bool m_bAlwaysUnderline = true;
    bool m_bHover = false;
    bool m_bVisited = false;
    bool m_bKeyDown = false;
    bool m_bPressed = false;
};

}  // namespace tavelin::ui::win32
