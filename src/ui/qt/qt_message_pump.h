// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/message_pump.h"

namespace tavelin::ui::qt {

// One round of the Qt event loop: repaints and input get through between flash blocks.
class QtMessagePump final : public MessagePump {
  public:
    void PumpOne() override;
};

}  // namespace tavelin::ui::qt
