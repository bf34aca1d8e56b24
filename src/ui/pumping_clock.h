// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/message_pump.h"

namespace tavelin::ui {

// A clock that, while pumping is on, sleeps in short slices and lets the window handle one
// pending message after each, so long fixed waits do not freeze it. Sleeps shorter than a
// slice, and every sleep with pumping off, are the inner clock's. Whatever the pump runs must not
// start device work: the caller disables the controls that could.
class PumpingClock final : public Clock {
  public:
    static constexpr std::uint64_t kDefaultSliceUs = 10'000;

    PumpingClock(Clock& inner, MessagePump& pump, std::uint64_t sliceUs = kDefaultSliceUs);

    [[nodiscard]] std::uint64_t NowUs() override { return m_inner.NowUs(); }
    // Returns once at least `us` have passed on the inner clock, also when a pumped message
    // took longer than the rest of the wait (a modal box, say).
    void SleepUs(std::uint64_t us) override;

    void SetPumping(bool on) { m_pumping = on; }
    [[nodiscard]] bool IsPumping() const { return m_pumping; }

  private:
    Clock& m_inner;
    MessagePump& m_pump;
    std::uint64_t m_sliceUs;
    bool m_pumping = false;
};

}  // namespace tavelin::ui
