// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/message_box.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/unique_gdi.h"
#include "ui/x_message_box_buttons.h"

namespace tavelin::ui::win32 {

// Control identifiers of the box besides its buttons (which carry the numbers they return).
inline constexpr WORD kXmbTextId = 0x0100;
inline constexpr WORD kXmbIconId = 0x0101;

// The warning, confirmation and result box: the style's icon, the text in the parameters'
// colour, the style's buttons or the custom captions (returning 23, 24, ...), sized to its
// text in the system's message font. Escape and the close box return IDCANCEL, or IDOK when
// OK is the only button. Captions never come from resources.
class XMessageBoxWindow final : public DialogWindow {
  public:
    XMessageBoxWindow(std::string_view text, std::string_view caption, std::uint32_t style,
                      const XMsgBoxParams& params, DialogKind kind, DialogShownHook hook);

    // Modal; the number of the button that closed the box, 0 when it could not open.
    int RunModal(HINSTANCE module, HWND owner);

    // Modeless: returns at once; the box deletes itself when a button closes it. `tracker`,
    // when given, holds the box's window and is cleared when the window goes.
    static HWND ShowModeless(std::unique_ptr<XMessageBoxWindow> box, HINSTANCE module, HWND owner,
                             HWND* tracker);

  private:
    BOOL OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override;

    [[nodiscard]] DialogTemplate BuildTemplate(DWORD extraStyle) const;
    void SetIcon();
    void LayOut();
    void FocusDefaultButton();
    [[nodiscard]] INT_PTR ColorStatic(HDC dc, HWND control) const;
    void Finish(int result);

    std::wstring m_text;
    std::wstring m_caption;
    std::uint32_t m_style;
    std::vector<XmbButton> m_buttons;
    std::vector<std::wstring> m_captions;
    std::size_t m_defaultIndex;
    int m_escapeResult;
    ColorRef m_textColor;
    ColorRef m_backgroundColor;
    UniqueFont m_font;
    UniqueBrush m_background;
    bool m_modeless = false;
    bool* m_windowOwnsBox = nullptr;
    HWND* m_tracker = nullptr;
    HWND m_shown = nullptr;
};

}  // namespace tavelin::ui::win32
