// SPDX-License-Identifier: Apache-2.0
#include "cli/terminal_progress_bar.h"

#include <algorithm>
#include <array>

#include "cli/cli_constants.h"
#include "cli/console.h"

namespace tavelin::cli {
namespace {

constexpr int kLabelColumns = 12;
// The label, " [", "] ", "100%", and the last column, which a terminal would wrap at.
constexpr int kFixedColumns = kLabelColumns + 2 + 2 + 4 + 1;
constexpr int kNarrowestBar = 5;
constexpr int kAssumedColumns = 80;

std::string Percent(int percent) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%3d%%", percent);
    return text.data();
}

std::string Label(const std::string& label) {
    std::string text = label.substr(0, kLabelColumns);
    text.resize(kLabelColumns, ' ');
    return text;
}

}  // namespace

TerminalProgressBar::TerminalProgressBar()
    : TerminalProgressBar(stderr, IsTerminal(StdStream::Err),
                          [] { return TerminalColumns(StdStream::Err); }) {}

TerminalProgressBar::TerminalProgressBar(std::FILE* out, bool enabled, Columns columns)
    : m_out(out), m_enabled(enabled), m_columns(std::move(columns)) {}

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
    EndWait();
    if (!m_lineOpen) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
    m_drawnLength = 0;
}

void TerminalProgressBar::ShowWait(std::uint64_t remainingMs) {
    if (!m_enabled) return;
    if (m_lineOpen && !m_waitOpen) EndLine();
    static constexpr std::array<char, 4> kSpinner = {'|', '/', '-', '\\'};
    const std::uint64_t seconds = (remainingMs + 999) / 1000;
    std::string text = std::string(1, kSpinner[m_spinner++ % kSpinner.size()]) +
                       " waiting for the controller: " + std::to_string(seconds) + " s";
    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(Width() - 1)));
    DrawLine(text);
    m_waitOpen = true;
}

void TerminalProgressBar::EndWait() {
    if (!m_waitOpen) return;
    m_waitOpen = false;
    DrawLine("");
    std::fputc('\r', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
    m_drawnLength = 0;
}

int TerminalProgressBar::Width() const {
    const int columns = m_columns ? m_columns() : 0;
    return columns > 0 ? columns : kAssumedColumns;
}

void TerminalProgressBar::Draw() {
    if (!m_enabled) return;
    const long span = std::max(1L, static_cast<long>(m_maximum) - m_minimum);
    const int percent = static_cast<int>(
        std::clamp((static_cast<long>(m_position) - m_minimum) * 100 / span, 0L, 100L));
    const int width = Width();
    if (percent == m_drawnPercent && width == m_drawnWidth) return;
    EndWait();
    m_drawnPercent = percent;
    m_drawnWidth = width;
    const int bar = std::min(kProgressBarWidth, width - kFixedColumns);
    std::string text;
    if (bar >= kNarrowestBar) {
        const int filled = percent * bar / 100;
        text = Label(m_label) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(bar - filled), '.') + "] " + Percent(percent);
    } else if (width > kLabelColumns + 1 + 4) {
        text = Label(m_label) + " " + Percent(percent);
    } else {
        text = Percent(percent);
    }
    DrawLine(text);
}

void TerminalProgressBar::DrawLine(const std::string& text) {
    std::string line = text;
    // Blank what a longer drawing left, but never past the terminal's last column.
    const std::size_t room = static_cast<std::size_t>(std::max(1, Width() - 1));
    if (line.size() < m_drawnLength) line.resize(std::min(m_drawnLength, room), ' ');
    std::fprintf(m_out, "\r%s", line.c_str());
    std::fflush(m_out);
    m_drawnLength = text.size();
    m_lineOpen = true;
}

}  // namespace tavelin::cli
