// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_app.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog/get_product_info.h"
#include "cli/argument_order.h"
#include "cli/cli_constants.h"
#include "cli/command.h"
#include "cli/command_tables.h"
#include "cli/console.h"
#include "cli/device_choice.h"
#include "cli/help_formatter.h"
#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

constexpr const char* kProgram = "tavelin-cli";

void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
    app.add_option("--simulate", options.scenarioFile,
                   "Use simulated controllers instead of USB: the built-in one (a \"Tern V1.2\") "
                   "or those of a scenario file (after the command: --simulate=SCENARIO.json)")
        ->expected(0, 1)
        ->type_name("[SCENARIO.json]");
    app.add_flag("-v,--verbose", options.verbose, "Write the debug and trace channels to stderr");
    app.add_option("--capture", options.captureFile,
                   "Record every control transfer of the run into a pcap file (written as "
                   "FILE.<random>.partial while the command runs)")
        ->type_name("FILE.pcap");
}

// A list or a rule that did not reach its file (a full disk, a closed pipe) must not pass
// for success: the command's own failure code stands, a success becomes kExitOutputFailed.
int CheckOutputWritten(int exitCode) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) return exitCode;
    const int error = errno;
    PrintError(std::string("could not write the output to stdout") +
               (!flushed && error != 0 ? std::string(": ") + std::strerror(error) : "") + ".");
    return exitCode == kExitSuccess ? kExitOutputFailed : exitCode;
}

std::string GlobalOptionsNote(const CommandTables& tables) {
    std::vector<std::string> names;
    for (const OptionSpec& option : tables.globalOptions) names.push_back(option.names.back());
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// The help's closing lines: where global options may stand, and where each command's help is.
void AddFooters(CLI::App& app, const CommandTables& tables) {
    const std::string globals = GlobalOptionsNote(tables);
    app.footer(WrapText("The global options " + globals + " may also follow the command. Run '" +
                            tables.program + " help COMMAND' for the options of a command.",
                        kHelpWidth));
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        sub->footer(WrapText("The global options " + globals + " (see '" + tables.program +
                                 " --help') may come before or after the command.",
                             kHelpWidth));
}

}  // namespace

int RunCli(int argc, char** argv) {
    IgnoreBrokenPipe();
    const StandardStreams streams;
    CLI::App app{"Tavelin firmware updater for KORVAN USB controllers", kProgram};
    app.formatter(std::make_shared<HelpFormatter>());
    // Image paths such as /tmp/fw.bin are arguments, never Windows-style "/option"s.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", ProgramVersion(kProgram),
                         "Print the program's name and version, then exit");
    GlobalOptions options;
    AddGlobalOptions(app, options);

    std::vector<std::unique_ptr<Command>> commands = MakeCommands();
    std::vector<std::pair<CLI::App*, Command*>> registered;
    registered.reserve(commands.size());
    for (const auto& command : commands)
        registered.emplace_back(command->Register(app), command.get());
    // Never run: the arguments' order makes `help [COMMAND]` the --help it stands for.
    std::string helpTopic;
    app.add_subcommand(std::string(kHelpCommand), "Print the help of the tool, or of a command")
        ->add_option("COMMAND", helpTopic, "The command to tell about");

    const CommandTables tables = ReadCommandTables(app);
    AddFooters(app, tables);
    OrderedArguments ordered =
        OrderArguments(tables, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!ordered.error.empty()) {
        PrintError(ordered.error);
        return kExitUsage;
    }
    try {
        // CLI11 reads the words from the back.
        std::reverse(ordered.args.begin(), ordered.args.end());
        app.parse(ordered.args);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitSuccess : kExitUsage;
    }
    options.simulate = app.count("--simulate") > 0;
    for (const auto& [subcommand, command] : registered) {
        if (!subcommand->parsed()) continue;
        if (!options.captureFile.empty() && !command->MakesTransfers()) {
            PrintError("`" + subcommand->get_name() +
                       "` makes no USB transfers, so --capture would record nothing: leave it "
                       "out.");
            return kExitUsage;
        }
        const int exitCode = command->Run(options);
        return command->OutputIsTheResult() ? CheckOutputWritten(exitCode) : exitCode;
    }
    return kExitUsage;
}

}  // namespace tavelin::cli
