// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_progress_bar.h"

#include <QProgressBar>
#include <algorithm>

namespace tavelin::ui::qt {

QtProgressBar::QtProgressBar(QProgressBar& bar) : m_bar(bar) {
    // A fresh native bar stands at its start; QProgressBar starts "reset" and draws nothing.
    m_bar.setValue(m_bar.minimum());
}

void QtProgressBar::SetRange(int minimum, int maximum) {
    m_bar.setRange(minimum, std::max(minimum, maximum));
}

void QtProgressBar::StepIt() {
    const int minimum = m_bar.minimum();
    const int span = m_bar.maximum() - minimum;
    int next = std::max(m_bar.value(), minimum) + m_step;
    if (next > m_bar.maximum() || next < minimum) {
        next = span > 0 ? minimum + (next - minimum) % span : minimum;
        if (next < minimum) next += span;
    }
    m_bar.setValue(next);
}

void QtProgressBar::SetPos(int position) {
    m_bar.setValue(std::clamp(position, m_bar.minimum(), m_bar.maximum()));
}

}  // namespace tavelin::ui::qt
