// SPDX-License-Identifier: Apache-2.0
#include "ui/paced_message_pump.h"

namespace tavelin::ui {

void PacedMessagePump::PumpOne() {
    const std::uint64_t now = m_clock.NowUs();
    // A clock that went back gives a wrapped, large difference: it pumps rather than stopping.
    if (m_pumped && now - m_lastUs < m_intervalUs) return;
    m_pumped = true;
    m_lastUs = now;
    m_inner.PumpOne();
}

}  // namespace tavelin::ui
