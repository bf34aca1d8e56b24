// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include "ui/controls.h"

namespace tavelin::ui::win32 {

// A push button of a dialog; the dialog owns the window and outlives this wrapper.
class Win32Button final : public Button {
  public:
    explicit Win32Button(HWND button) : m_button(button) {}
    void EnableWindow(bool enable) override;
    [[nodiscard]] bool IsWindowEnabled() const override;

  private:
    HWND m_button;
};

}  // namespace tavelin::ui::win32
