// SPDX-License-Identifier: Apache-2.0
// Tavelin.exe: the window program on Windows. Runs on simulated controllers with --simulate,
// otherwise on the SetupAPI + WinUSB backend.
#include <windows.h>

#include <string>
#include <vector>

#include "base/win32/command_line.h"
#include "gui/win32/win32_window_host.h"
#include "gui/window_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::vector<std::string> args = tavelin::win32::CommandLineArguments();
    if (!args.empty()) args.erase(args.begin());
    tavelin::gui::win32::Win32WindowHost host(instance);
    return tavelin::gui::RunWindowProgram(host, args);
}
