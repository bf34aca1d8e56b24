// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/message_pump.h"

namespace tavelin::ui {

// Lets the window handle a pending message at most once per interval of the clock. A flash
// pass asks after every block, a few milliseconds apart; under Wine each look at the queue is
// a round trip to the server that costs about a tenth of a block, while a window answered
// fifty times a second is as lively as one answered after every block.
class PacedMessagePump final : public MessagePump {
  public:
    static constexpr std::uint64_t kDefaultIntervalUs = 20'000;

    PacedMessagePump(MessagePump& inner, Clock& clock,
                     std::uint64_t intervalUs = kDefaultIntervalUs)
        : m_inner(inner), m_clock(clock), m_intervalUs(intervalUs) {}

    // The first call always passes on.
    void PumpOne() override;

  private:
    MessagePump& m_inner;
    Clock& m_clock;
    std::uint64_t m_intervalUs;
    bool m_pumped = false;
    std::uint64_t m_lastUs = 0;
};

}  // namespace tavelin::ui
