// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::ui {

// The control operations the dialogs use, one interface per kind of control. Backends:
// Qt 6 Widgets (src/ui/qt), native Win32 controls (src/ui/win32) and a headless one that
// records every call (src/ui/headless).
// A disabled control produces no notification; setting a selection by program sends none.

class Button {
  public:
    virtual ~Button() = default;
    virtual void EnableWindow(bool enable) = 0;
    [[nodiscard]] virtual bool IsWindowEnabled() const = 0;
};

class EditBox {
  public:
    virtual ~EditBox() = default;
    virtual void SetWindowText(std::string_view text) = 0;
    [[nodiscard]] virtual std::string GetWindowText() const = 0;
    virtual void SetFocus() = 0;
    // Selects characters [start, end); an end of -1 or past the text means "to the end".
    virtual void SetSel(int start, int end) = 0;
    virtual void ScrollCaret() = 0;
};

class ComboBox {
  public:
    virtual ~ComboBox() = default;
    virtual void ResetContent() = 0;
    // Appends an entry (the list is unsorted) and returns its position.
    virtual int AddString(std::string_view text) = 0;
    virtual void SetItemData(int position, std::uint32_t data) = 0;
    [[nodiscard]] virtual std::uint32_t GetItemData(int position) const = 0;
    // -1 when nothing is selected.
    [[nodiscard]] virtual int GetCurSel() const = 0;
    virtual void SetCurSel(int position) = 0;
    [[nodiscard]] virtual int GetCount() const = 0;
    [[nodiscard]] virtual std::string GetLBText(int position) const = 0;
    virtual void EnableWindow(bool enable) = 0;
    [[nodiscard]] virtual bool IsWindowEnabled() const = 0;
};

}  // namespace tavelin::ui
