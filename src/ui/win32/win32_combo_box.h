// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/controls.h"

namespace tavelin::ui::win32 {

// A combo box of a dialog. Its native messages already keep an unsorted list in the order
// added and send no selection change for CB_SETCURSEL.
class Win32ComboBox final : public ComboBox {
  public:
    // What GetItemData answers for a position that has no entry.
    static constexpr std::uint32_t kNoItemData = 0xFFFFFFFF;

    explicit Win32ComboBox(HWND combo) : m_combo(combo) {}
    void ResetContent() override;
    int AddString(std::string_view text) override;
    void SetItemData(int position, std::uint32_t data) override;
    [[nodiscard]] std::uint32_t GetItemData(int position) const override;
    [[nodiscard]] int GetCurSel() const override;
    void SetCurSel(int position) override;
    [[nodiscard]] int GetCount() const override;
    [[nodiscard]] std::string GetLBText(int position) const override;
    void EnableWindow(bool enable) override;
    [[nodiscard]] bool IsWindowEnabled() const override;

  private:
    [[nodiscard]] LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_combo, message, wParam, lParam);
    }

    HWND m_combo;
};

}  // namespace tavelin::ui::win32
