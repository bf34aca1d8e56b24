// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace tavelin::ui {

// The message log (time-stamped, colour-coded rows).
class MessageLog {
  public:
    virtual ~MessageLog() = default;
    virtual void AddMsg(int level, std::string_view text) = 0;
};

}  // namespace tavelin::ui
