// SPDX-License-Identifier: Apache-2.0
#include "cli/command.h"
#include "cli/udev_rule_command.h"

namespace tavelin::cli {

void AddPlatformCommands(std::vector<std::unique_ptr<Command>>& commands) {
    commands.push_back(std::make_unique<UdevRuleCommand>());
}

}  // namespace tavelin::cli
