// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <string>

namespace tavelin::ui::win32 {

// Opens an address (UTF-8) in the user's browser. Injected so tests can count the openings.
using LinkOpener = std::function<void(const std::string& address)>;

// Hands a safe "https://" address to the shell's default action; anything else is dropped.
// Never builds a command line.
[[nodiscard]] LinkOpener ShellLinkOpener();

}  // namespace tavelin::ui::win32
