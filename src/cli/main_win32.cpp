// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <vector>

#include "base/win32/command_line.h"
#include "cli/cli_app.h"

int main() {
    std::vector<std::string> args = tavelin::win32::CommandLineArguments();
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return tavelin::cli::RunCli(static_cast<int>(args.size()), argv.data());
}
