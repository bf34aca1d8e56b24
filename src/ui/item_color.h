// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/message_box.h"

namespace tavelin::ui {

// The colours of one log row.
struct item_color {
    ColorRef bk_color = Rgb(255, 255, 255);
    ColorRef text_color = Rgb(0, 0, 0);

    friend bool operator==(const item_color&, const item_color&) = default;
};

}  // namespace tavelin::ui
