// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/controls.h"

namespace tavelin::ui::win32 {

// An edit box of a dialog; texts cross the edge as UTF-8.
class Win32EditBox final : public EditBox {
  public:
    explicit Win32EditBox(HWND edit) : m_edit(edit) {}
    void SetWindowText(std::string_view text) override;
    [[nodiscard]] std::string GetWindowText() const override;
    void SetFocus() override;
    void SetSel(int start, int end) override;
    void ScrollCaret() override;

  private:
    HWND m_edit;
};

// The window's text as UTF-8.
[[nodiscard]] std::string WindowTextUtf8(HWND window);

}  // namespace tavelin::ui::win32
