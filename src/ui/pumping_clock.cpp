// SPDX-License-Identifier: Apache-2.0
#include "ui/pumping_clock.h"

#include <algorithm>

namespace tavelin::ui {

PumpingClock::PumpingClock(Clock& inner, MessagePump& pump, std::uint64_t sliceUs)
    : m_inner(inner), m_pump(pump), m_sliceUs(std::max<std::uint64_t>(sliceUs, 1)) {}

void PumpingClock::SleepUs(std::uint64_t us) {
    // A poll's short sleep stays plain, so no handler runs in the middle of a poll loop.
    if (!m_pumping || us < m_sliceUs) {
        m_inner.SleepUs(us);
        return;
    }
    const std::uint64_t start = m_inner.NowUs();
    for (;;) {
        m_pump.PumpOne();
        const std::uint64_t elapsed = m_inner.NowUs() - start;
        if (elapsed >= us) return;
        m_inner.SleepUs(std::min(m_sliceUs, us - elapsed));
    }
}

}  // namespace tavelin::ui
