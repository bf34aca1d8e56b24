// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QIcon>

namespace tavelin::ui::qt {

// The application icon, in its 16 to 64 pixel images.
[[nodiscard]] QIcon AppIcon();

}  // namespace tavelin::ui::qt
