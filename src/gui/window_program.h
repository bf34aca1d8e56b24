// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include "gui/window_host.h"

namespace tavelin::gui {

// The start-up of both window programs, from the command line (program name excluded) to
// the exit code (base/exit_codes.h): the immediate answers and usage errors before any
// toolkit, the toolkit, the backend, the --capture file checked before the window, the
// window on the support recorder until it closes, and the capture completed after it.
[[nodiscard]] int RunWindowProgram(WindowHost& host, const std::vector<std::string>& args);

}  // namespace tavelin::gui
