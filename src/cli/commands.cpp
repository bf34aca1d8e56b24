// SPDX-License-Identifier: Apache-2.0
#include "cli/backup_command.h"
#include "cli/check_command.h"
#include "cli/command.h"
#include "cli/completion_command.h"
#include "cli/explain_command.h"
#include "cli/info_command.h"
#include "cli/list_command.h"
#include "cli/update_command.h"
#include "cli/verify_command.h"

namespace tavelin::cli {

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<ListCommand>());
    commands.push_back(std::make_unique<InfoCommand>());
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<UpdateCommand>());
    commands.push_back(std::make_unique<BackupCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    commands.push_back(std::make_unique<ExplainCommand>());
    AddPlatformCommands(commands);
    commands.push_back(std::make_unique<CompletionCommand>());
    return commands;
}

}  // namespace tavelin::cli
