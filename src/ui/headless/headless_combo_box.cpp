// SPDX-License-Identifier: Apache-2.0
#include "ui/headless/headless_combo_box.h"

namespace tavelin::ui::headless {

HeadlessComboBox::HeadlessComboBox(std::string name, CallLog* log, bool enabled)
    : m_name(std::move(name)), m_log(log), m_enabled(enabled) {}

void HeadlessComboBox::ResetContent() {
    m_entries.clear();
    m_curSel = -1;
    if (m_log) m_log->Add(m_name + ".ResetContent()");
}

int HeadlessComboBox::AddString(std::string_view text) {
    m_entries.push_back(Entry{std::string(text), 0});
    if (m_log) m_log->Add(m_name + ".AddString(\"" + std::string(text) + "\")");
    return GetCount() - 1;
}

void HeadlessComboBox::SetItemData(int position, std::uint32_t data) {
    if (IsValid(position)) m_entries[static_cast<std::size_t>(position)].data = data;
    if (m_log) {
        m_log->Add(m_name + ".SetItemData(" + std::to_string(position) + "," +
                   std::to_string(data) + ")");
    }
}

std::uint32_t HeadlessComboBox::GetItemData(int position) const {
    return IsValid(position) ? m_entries[static_cast<std::size_t>(position)].data : kNoItemData;
}

void HeadlessComboBox::SetCurSel(int position) {
    m_curSel = IsValid(position) ? position : -1;
    if (m_log) m_log->Add(m_name + ".SetCurSel(" + std::to_string(position) + ")");
}

std::string HeadlessComboBox::GetLBText(int position) const {
    return IsValid(position) ? m_entries[static_cast<std::size_t>(position)].text : std::string();
}

void HeadlessComboBox::EnableWindow(bool enable) {
    m_enabled = enable;
    if (m_log) m_log->Add(m_name + ".EnableWindow(" + (enable ? "1" : "0") + ")");
}

bool HeadlessComboBox::UserSelect(int position) {
    if (!m_enabled || !IsValid(position)) return false;
    m_curSel = position;
    if (m_onSelChange) m_onSelChange();
    return true;
}

std::vector<std::string> HeadlessComboBox::Texts() const {
    std::vector<std::string> texts;
    for (const Entry& entry : m_entries) texts.push_back(entry.text);
    return texts;
}

bool HeadlessComboBox::IsValid(int position) const {
    return position >= 0 && position < GetCount();
}

}  // namespace tavelin::ui::headless
