// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_edit_box.h"

#include <QLineEdit>
#include <algorithm>

namespace tavelin::ui::qt {

void QtEditBox::SetWindowText(std::string_view text) {
    m_edit.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string QtEditBox::GetWindowText() const {
    return m_edit.text().toStdString();
}

void QtEditBox::SetFocus() {
    m_edit.setFocus(Qt::OtherFocusReason);
}

void QtEditBox::SetSel(int start, int end) {
    const int length = static_cast<int>(m_edit.text().size());
    start = std::clamp(start, 0, length);
    end = (end < 0 || end > length) ? length : std::max(end, start);
    if (start == end) {
        m_edit.deselect();
        m_edit.setCursorPosition(start);
    } else {
        m_edit.setSelection(start, end - start);
    }
}

void QtEditBox::ScrollCaret() {
    // A line edit scrolls its text to the cursor whenever the cursor is placed; placing it
    // again where it is brings it into view after the box was resized or scrolled.
    const int position = m_edit.cursorPosition();
    if (!m_edit.hasSelectedText()) m_edit.setCursorPosition(position);
}

}  // namespace tavelin::ui::qt
