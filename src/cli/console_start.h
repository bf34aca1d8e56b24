// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin::cli {

// What tavelin-cli's console tells about how it was started.
struct ConsoleFacts {
    unsigned processesOnConsole = 0;  // 0: no console at all
    bool inputIsConsole = false;
    bool outputIsConsole = false;
};

// Whether Windows made the console for this process alone, as for a double-click in Explorer
// or a shortcut: the console closes when the program ends, so its output would flash by
// unread. A command prompt shares its console; a script's pipes or files are no console.
[[nodiscard]] bool IsOwnConsole(const ConsoleFacts& facts);

// The console's facts for this process (Windows only: console_win32.cpp).
[[nodiscard]] ConsoleFacts ReadConsoleFacts();

// Waits until the user presses Enter (or input ends).
void WaitForEnter();

// What a tavelin-cli.exe started without a command on a console of its own says.
inline constexpr const char* kCommandLineToolNote =
    "tavelin-cli is a command-line tool: it runs in a command prompt, not by a double-click.\n"
    "To use it, open a command prompt in this folder (in Explorer, type cmd into the address\n"
    "bar and press Enter) and run\n"
    "    tavelin-cli --help\n"
    "To update a controller in a window, start Tavelin.exe instead.\n"
    "\n"
    "Press Enter to close this window.\n";
// What it says after a command it was started with on a console of its own.
inline constexpr const char* kPressEnterToClose = "\nPress Enter to close this window.\n";

}  // namespace tavelin::cli
