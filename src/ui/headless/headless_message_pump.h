// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <deque>
#include <functional>

#include "base/message_pump.h"

namespace tavelin::ui::headless {

// A message queue for tests: Post() stands for a window message (a click, a close
// request), and each PumpOne() handles the oldest pending one.
class HeadlessMessagePump final : public MessagePump {
  public:
    void Post(std::function<void()> message) { m_pending.push_back(std::move(message)); }
    void PumpOne() override;

    [[nodiscard]] int PumpCount() const { return m_pumps; }
    [[nodiscard]] std::size_t PendingCount() const { return m_pending.size(); }

  private:
    std::deque<std::function<void()>> m_pending;
    int m_pumps = 0;
};

}  // namespace tavelin::ui::headless
