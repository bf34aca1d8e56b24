// SPDX-License-Identifier: Apache-2.0
#include "ui/headless/headless_progress_bar.h"

#include <algorithm>

namespace tavelin::ui::headless {

HeadlessProgressBar::HeadlessProgressBar(std::string name, CallLog* log)
    : m_name(std::move(name)), m_log(log) {}

void HeadlessProgressBar::SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_pos = std::clamp(m_pos, minimum, std::max(minimum, maximum));
    if (m_log) {
        m_log->Add(m_name + ".SetRange(" + std::to_string(minimum) + "," + std::to_string(maximum) +
                   ")");
    }
}

void HeadlessProgressBar::StepIt() {
    ++m_stepCount;
    m_pos = std::min(m_pos + m_step, m_maximum);
}

void HeadlessProgressBar::SetPos(int position) {
    m_pos = std::clamp(position, m_minimum, std::max(m_minimum, m_maximum));
    if (m_log) m_log->Add(m_name + ".SetPos(" + std::to_string(position) + ")");
}

}  // namespace tavelin::ui::headless
