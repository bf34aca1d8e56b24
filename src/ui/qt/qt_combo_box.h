// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/controls.h"

class QComboBox;

namespace tavelin::ui::qt {

// An unsorted drop-down list of the window; the window owns the widget and outlives this
// wrapper. Programmatic changes emit no QComboBox::activated, which is what the window
// forwards as the selection-change notification.
class QtComboBox final : public ComboBox {
  public:
    // CB_ERR as the item data of a position that does not exist.
    static constexpr std::uint32_t kNoItemData = 0xFFFFFFFF;

    explicit QtComboBox(QComboBox& combo) : m_combo(combo) {}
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
    QComboBox& m_combo;
};

}  // namespace tavelin::ui::qt
