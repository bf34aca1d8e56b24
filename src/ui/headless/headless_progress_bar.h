// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "base/progress_bar.h"
#include "ui/headless/call_log.h"

namespace tavelin::ui::headless {

// A progress bar that keeps its range, step and position (a step stops at the top). Steps
// are not put into the call log: a flash pass makes hundreds.
class HeadlessProgressBar final : public ProgressBar {
  public:
    explicit HeadlessProgressBar(std::string name, CallLog* log = nullptr);

    void SetRange(int minimum, int maximum) override;
    void SetStep(int step) override { m_step = step; }
    void StepIt() override;
    void SetPos(int position) override;

    [[nodiscard]] int Minimum() const { return m_minimum; }
    [[nodiscard]] int Maximum() const { return m_maximum; }
    [[nodiscard]] int Pos() const { return m_pos; }
    [[nodiscard]] int StepCount() const { return m_stepCount; }

  private:
    std::string m_name;
    CallLog* m_log;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_step = 10;
    int m_pos = 0;
    int m_stepCount = 0;
};

}  // namespace tavelin::ui::headless
