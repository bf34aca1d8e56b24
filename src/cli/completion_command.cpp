// SPDX-License-Identifier: Apache-2.0
#include "cli/completion_command.h"

#include <cstdio>

#include "cli/cli_constants.h"
#include "cli/command_tables.h"
#include "cli/completion_scripts.h"

namespace tavelin::cli {

CLI::App* CompletionCommand::Register(CLI::App& app) {
    m_root = &app;
    CLI::App* sub =
        app.add_subcommand("completion", "Print the shell completion script for bash, zsh or fish");
    sub->add_option("SHELL", m_shell, "The shell to complete in")
        ->required()
        ->check(CLI::IsMember(CompletionShells()));
    return sub;
}

int CompletionCommand::Run(const GlobalOptions& /*options*/) {
    const std::optional<std::string> script = CompletionScript(ReadCommandTables(*m_root), m_shell);
    if (!script) return kExitUsage;  // the parser lets only the known shells through
    std::fputs(script->c_str(), stdout);
    return kExitSuccess;
}

}  // namespace tavelin::cli
