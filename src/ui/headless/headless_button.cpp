// SPDX-License-Identifier: Apache-2.0
#include "ui/headless/headless_button.h"

namespace tavelin::ui::headless {

HeadlessButton::HeadlessButton(std::string name, CallLog* log, bool enabled)
    : m_name(std::move(name)), m_log(log), m_enabled(enabled) {}

void HeadlessButton::EnableWindow(bool enable) {
    m_enabled = enable;
    if (m_log) m_log->Add(m_name + ".EnableWindow(" + (enable ? "1" : "0") + ")");
}

bool HeadlessButton::Click() {
    if (!m_enabled || !m_onClick) return false;
    m_onClick();
    return true;
}

}  // namespace tavelin::ui::headless
