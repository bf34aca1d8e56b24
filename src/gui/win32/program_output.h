// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace tavelin::gui::win32 {

// A window program has no console of its own: text goes to the standard handle when the
// starter gave one (a redirect, a script), otherwise into a message box.
void ShowProgramText(std::string_view text, bool isError);

// Writes to the standard output only when there is one (the demo's progress lines).
void WriteStdout(std::string_view text);

}  // namespace tavelin::gui::win32
