// SPDX-License-Identifier: Apache-2.0
#include "cli/command.h"

namespace tavelin::cli {

// Windows opens the controllers through WinUSB without any rule to install.
void AddPlatformCommands(std::vector<std::unique_ptr<Command>>&) {}

}  // namespace tavelin::cli
