// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

namespace tavelin::cli {

// The console control handler an InterruptGuard installs. Ctrl-C and Ctrl-Break are refused
// with the warning. A console being closed cannot be refused for long (Windows ends the
// process a few seconds later): the handler warns and holds the close back until the guard
// ends, so a run that finishes within that time still completes. Other events (log-off,
// shut-down) are left to the default handling.
BOOL WINAPI RefuseConsoleEvent(DWORD event);

}  // namespace tavelin::cli
