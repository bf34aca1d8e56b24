// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/headless/call_log.h"

namespace tavelin::ui::headless {

// An unsorted combo box that records its entries, item data, selection and enabled state.
// UserSelect() stands for the user picking an entry: it notifies only while enabled, while
// SetCurSel (by program) never does.
class HeadlessComboBox final : public ComboBox {
  public:
    struct Entry {
        std::string text;
        std::uint32_t data = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // What GetItemData answers for a position that holds no entry (CB_ERR).
    static constexpr std::uint32_t kNoItemData = 0xFFFFFFFF;

    explicit HeadlessComboBox(std::string name, CallLog* log = nullptr, bool enabled = true);

    void ResetContent() override;
    int AddString(std::string_view text) override;
    void SetItemData(int position, std::uint32_t data) override;
    [[nodiscard]] std::uint32_t GetItemData(int position) const override;
    [[nodiscard]] int GetCurSel() const override { return m_curSel; }
    void SetCurSel(int position) override;
    [[nodiscard]] int GetCount() const override { return static_cast<int>(m_entries.size()); }
    [[nodiscard]] std::string GetLBText(int position) const override;
    void EnableWindow(bool enable) override;
    [[nodiscard]] bool IsWindowEnabled() const override { return m_enabled; }

    void SetOnSelChange(std::function<void()> handler) { m_onSelChange = std::move(handler); }
    // True when the change reached the handler.
    bool UserSelect(int position);

    [[nodiscard]] const std::vector<Entry>& Entries() const { return m_entries; }
    [[nodiscard]] std::vector<std::string> Texts() const;

  private:
    [[nodiscard]] bool IsValid(int position) const;

    std::string m_name;
    CallLog* m_log;
    bool m_enabled;
    std::vector<Entry> m_entries;
    int m_curSel = -1;
    std::function<void()> m_onSelChange;
};

}  // namespace tavelin::ui::headless
