// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <string>
#include <vector>

#include "base/win32/command_line.h"
#include "cli/cli_app.h"
#include "cli/console_start.h"

int main() {
    std::vector<std::string> args = tavelin::win32::CommandLineArguments();
    // Started from Explorer: the console closes with the program, so it says what it is and
    // keeps the console open until the user has read it.
    const bool ownConsole = tavelin::cli::IsOwnConsole(tavelin::cli::ReadConsoleFacts());
    if (ownConsole && args.size() <= 1) {
        std::fputs(tavelin::cli::kCommandLineToolNote, stdout);
        std::fflush(stdout);
        tavelin::cli::WaitForEnter();
        return 0;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int exitCode = tavelin::cli::RunCli(static_cast<int>(args.size()), argv.data());
    if (ownConsole) {
        std::fputs(tavelin::cli::kPressEnterToClose, stdout);
        std::fflush(stdout);
        tavelin::cli::WaitForEnter();
    }
    return exitCode;
}
