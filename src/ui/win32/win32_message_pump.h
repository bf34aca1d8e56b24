// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/message_pump.h"

namespace tavelin::ui::win32 {

// Handles at most one pending message of the thread: the flash passes and the run's waits
// call it so the window repaints and answers while they work.
class Win32MessagePump final : public MessagePump {
  public:
    void PumpOne() override;
};

}  // namespace tavelin::ui::win32
