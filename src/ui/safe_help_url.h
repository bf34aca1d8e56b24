// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace tavelin::ui {

// Whether an address may be handed to the system to open: "https://", a host, and nothing a
// shell could read as a second argument, a command or another scheme (no blanks, quotes,
// control characters, backslashes, angle brackets or non-ASCII bytes).
[[nodiscard]] bool IsSafeHelpUrl(std::string_view address);

}  // namespace tavelin::ui
