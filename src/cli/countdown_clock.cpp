// SPDX-License-Identifier: Apache-2.0
#include "cli/countdown_clock.h"

#include <algorithm>

namespace tavelin::cli {

void CountdownClock::SleepUs(std::uint64_t us) {
    if (us < kShownFromUs || !m_progress.Enabled()) {
        m_inner.SleepUs(us);
        return;
    }
    for (std::uint64_t left = us; left > 0;) {
        m_progress.ShowWait(left / 1000);
        const std::uint64_t slice = std::min(left, kSliceUs);
        m_inner.SleepUs(slice);
        left -= slice;
    }
    m_progress.EndWait();
}

}  // namespace tavelin::cli
