// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "cli/terminal_progress_bar.h"

namespace tavelin::cli {

// The session's clock as the terminal sees it: a wait of a second or more (the restart into
// the bootloader, the controller's return) counts down on the progress bar's line instead of
// leaving the terminal still for seconds. Shorter waits, and every wait when the bar is off,
// pass straight through, so pipes, logs and tests see the inner clock alone.
class CountdownClock final : public Clock {
  public:
    static constexpr std::uint64_t kShownFromUs = 1'000'000;
    static constexpr std::uint64_t kSliceUs = 250'000;

    CountdownClock(Clock& inner, TerminalProgressBar& progress)
        : m_inner(inner), m_progress(progress) {}

    [[nodiscard]] std::uint64_t NowUs() override { return m_inner.NowUs(); }
    void SleepUs(std::uint64_t us) override;

  private:
    Clock& m_inner;
    TerminalProgressBar& m_progress;
};

}  // namespace tavelin::cli
