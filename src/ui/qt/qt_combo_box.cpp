// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_combo_box.h"

#include <QComboBox>

namespace tavelin::ui::qt {

// Maps the position-based calls of a native drop-down list onto a Qt combo box, which holds all
// the state. Positions count from 0, and the one AddString returns is what SetItemData takes.
void QtComboBox::ResetContent() {
    m_combo.clear();
}

int QtComboBox::AddString(std::string_view text) {
    m_combo.addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return m_combo.count() - 1;
}

void QtComboBox::SetItemData(int position, std::uint32_t data) {
    // A position outside the list is ignored.
    if (position >= 0 && position < m_combo.count()) m_combo.setItemData(position, data);
}

std::uint32_t QtComboBox::GetItemData(int position) const {
    if (position < 0 || position >= m_combo.count()) return kNoItemData;
    // An existing entry that was never given data yields 0, not kNoItemData.
    return m_combo.itemData(position).toUInt();
}

int QtComboBox::GetCurSel() const {
    return m_combo.currentIndex();
}

void QtComboBox::SetCurSel(int position) {
    // A position outside the list clears the selection, and GetCurSel then returns -1.
    m_combo.setCurrentIndex(position >= 0 && position < m_combo.count() ? position : -1);
}

int QtComboBox::GetCount() const {
    return m_combo.count();
}

std::string QtComboBox::GetLBText(int position) const {
    return m_combo.itemText(position).toStdString();
}

void QtComboBox::EnableWindow(bool enable) {
    m_combo.setEnabled(enable);
}

bool QtComboBox::IsWindowEnabled() const {
    return m_combo.isEnabled();
}

}  // namespace tavelin::ui::qt
