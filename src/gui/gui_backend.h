// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>

#include "backend/backend_choice.h"
#include "gui/gui_options.h"

namespace tavelin::gui {

// The clock and the USB backend the window works with, chosen as the command-line tool
// chooses them.
using GuiBackend = backend::Backend;

// nullopt with the reason in `error` (worded as for the command-line tool) when there is no
// backend to work with. A real backend that sees no USB bus is still opened: the window says
// so in its log and can scan again later.
[[nodiscard]] std::optional<GuiBackend> CreateGuiBackend(const GuiOptions& options,
                                                         std::string& error);

}  // namespace tavelin::gui
