// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin {

// Lets the user-interface thread handle one pending window message; the flash passes call
// it once after every block so the window stays alive during a pass.
class MessagePump {
  public:
    virtual ~MessagePump() = default;
    virtual void PumpOne() = 0;
};

class NullMessagePump final : public MessagePump {
  public:
    void PumpOne() override {}
};

}  // namespace tavelin
