// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <string>

#include "base/progress_bar.h"

namespace tavelin::cli {

// The flash passes' progress as a text bar on a terminal: every SetRange starts a new bar
// (one per pass), labelled with the last announced step. Draws nothing when disabled (the
// stream is not a terminal), so pipes and logs stay clean.
class TerminalProgressBar final : public ProgressBar {
  public:
    // Enabled when stderr is a terminal.
    TerminalProgressBar();
    TerminalProgressBar(std::FILE* out, bool enabled) : m_out(out), m_enabled(enabled) {}

    void SetRange(int minimum, int maximum) override;
    void SetStep(int step) override { m_step = step; }
    void StepIt() override;
    void SetPos(int position) override;

    void SetLabel(std::string label) { m_label = std::move(label); }
    // Ends the bar's line, so that other output starts on a line of its own.
    void EndLine();

  private:
    void Draw();

    std::FILE* m_out;
    bool m_enabled;
    std::string m_label;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_step = 10;
    int m_position = 0;
    int m_drawnPercent = -1;
    bool m_lineOpen = false;
};

}  // namespace tavelin::cli
