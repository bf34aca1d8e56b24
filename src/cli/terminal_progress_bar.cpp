// SPDX-License-Identifier: Apache-2.0
#include "cli/terminal_progress_bar.h"

#include <algorithm>

#include "cli/cli_constants.h"
#include "cli/console.h"

namespace tavelin::cli {

TerminalProgressBar::TerminalProgressBar()
    : TerminalProgressBar(stderr, IsTerminal(StdStream::Err)) {}

void TerminalProgressBar::SetRange(int minimum, int maximum) {
    EndLine();
    m_minimum = minimum;
    m_maximum = maximum;
    m_position = minimum;
    m_drawnPercent = -1;
    Draw();
}

void TerminalProgressBar::StepIt() {
    // Like the common control: stepping past the end starts again at the beginning.
    m_position += m_step;
    if (m_position > m_maximum) m_position = m_minimum + (m_position - m_maximum);
    Draw();
}

void TerminalProgressBar::SetPos(int position) {
    m_position = std::clamp(position, m_minimum, std::max(m_minimum, m_maximum));
    Draw();
}

void TerminalProgressBar::EndLine() {
    if (!m_lineOpen) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
}

void TerminalProgressBar::Draw() {
    if (!m_enabled) return;
    const long span = std::max(1L, static_cast<long>(m_maximum) - m_minimum);
    const int percent = static_cast<int>(
        std::clamp((static_cast<long>(m_position) - m_minimum) * 100 / span, 0L, 100L));
    if (percent == m_drawnPercent) return;
    m_drawnPercent = percent;
    const int filled = percent * kProgressBarWidth / 100;
    std::fprintf(m_out, "\r%-12.12s [%s%s] %3d%%", m_label.c_str(),
                 std::string(filled, '#').c_str(),
                 std::string(kProgressBarWidth - filled, '.').c_str(), percent);
    std::fflush(m_out);
    m_lineOpen = true;
}

}  // namespace tavelin::cli
