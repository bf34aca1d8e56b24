// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/progress_bar.h"

namespace tavelin::cli {

// The flash passes' progress as a text bar on a terminal: every SetRange starts a new bar
// (one per pass), labelled with the last announced step. Draws nothing when disabled (the
// stream is not a terminal), so pipes and logs stay clean. The bar fits the terminal's width
// as it is at each drawing, so a window made narrower mid-pass never wraps the line.
class TerminalProgressBar final : public ProgressBar {
  public:
    // The terminal's width in columns; 0 when it cannot be told.
    using Columns = std::function<int()>;

    // Enabled when stderr is a terminal, as wide as that terminal.
    TerminalProgressBar();
    TerminalProgressBar(std::FILE* out, bool enabled, Columns columns = {});

    void SetRange(int minimum, int maximum) override;
    void SetStep(int step) override { m_step = step; }
    void StepIt() override;
    void SetPos(int position) override;

    void SetLabel(std::string label) { m_label = std::move(label); }
    // Ends the bar's line, so that other output starts on a line of its own.
    void EndLine();

    // A wait with nothing else to show (the restart into the bootloader, the rescan): the
    // seconds left and a spinner on a line of their own, replaced by the next drawing.
    void ShowWait(std::uint64_t remainingMs);
    // Clears the wait's line, so that what follows starts where it began.
    void EndWait();
    [[nodiscard]] bool Enabled() const { return m_enabled; }

  private:
    void Draw();
    // Writes `text` over the open line, blanking what a longer earlier drawing left.
    void DrawLine(const std::string& text);
    [[nodiscard]] int Width() const;

    std::FILE* m_out;
    bool m_enabled;
    Columns m_columns;
    std::string m_label;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_step = 10;
    int m_position = 0;
    int m_drawnPercent = -1;
    int m_drawnWidth = -1;
    std::size_t m_drawnLength = 0;
    bool m_lineOpen = false;
    bool m_waitOpen = false;
    unsigned m_spinner = 0;
};

}  // namespace tavelin::cli
