// SPDX-License-Identifier: Apache-2.0
#include "ui/headless/headless_message_pump.h"

namespace tavelin::ui::headless {

void HeadlessMessagePump::PumpOne() {
    ++m_pumps;
    if (m_pending.empty()) return;
    // Taken off the queue before it runs: a handler may pump again.
    std::function<void()> message = std::move(m_pending.front());
    m_pending.pop_front();
    message();
}

}  // namespace tavelin::ui::headless
