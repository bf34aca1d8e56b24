// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/progress_bar.h"

class QProgressBar;

namespace tavelin::ui::qt {

// The window's progress bar with the stepping of a native progress control: a step of 10
// until set, and StepIt wrapping to the start once it passes the end of the range.
class QtProgressBar final : public ProgressBar {
  public:
    static constexpr int kDefaultStep = 10;

    explicit QtProgressBar(QProgressBar& bar);
    void SetRange(int minimum, int maximum) override;
    void SetStep(int step) override { m_step = step; }
    void StepIt() override;
    void SetPos(int position) override;

  private:
    QProgressBar& m_bar;
    int m_step = kDefaultStep;
};

}  // namespace tavelin::ui::qt
