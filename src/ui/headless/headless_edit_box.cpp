// SPDX-License-Identifier: Apache-2.0
#include "ui/headless/headless_edit_box.h"

namespace tavelin::ui::headless {

HeadlessEditBox::HeadlessEditBox(std::string name, CallLog* log)
    : m_name(std::move(name)), m_log(log) {}

void HeadlessEditBox::SetWindowText(std::string_view text) {
    m_text = std::string(text);
    m_selStart = m_selEnd = 0;
    if (m_log) m_log->Add(m_name + ".SetWindowText(\"" + m_text + "\")");
}

void HeadlessEditBox::SetFocus() {
    m_focus = true;
    if (m_log) m_log->Add(m_name + ".SetFocus()");
}

void HeadlessEditBox::SetSel(int start, int end) {
    m_selStart = Clamp(start);
    m_selEnd = Clamp(end);
    if (m_log) {
        m_log->Add(m_name + ".SetSel(" + std::to_string(start) + "," + std::to_string(end) + ")");
    }
}

void HeadlessEditBox::ScrollCaret() {
    ++m_caretScrolls;
    m_caretShownAt = m_selEnd;
    if (m_log) m_log->Add(m_name + ".ScrollCaret()");
}

int HeadlessEditBox::Clamp(int position) const {
    const int length = static_cast<int>(m_text.size());
    return (position < 0 || position > length) ? length : position;
}

}  // namespace tavelin::ui::headless
