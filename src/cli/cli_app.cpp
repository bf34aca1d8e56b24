// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_app.h"

#include <cstdio>

#include "app/dialog/get_product_info.h"
#include "cli/cli_constants.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/device_choice.h"
#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
    app.add_option("--simulate", options.scenarioFile,
                   "Use simulated controllers instead of USB: the built-in one (a \"Tern V1.2\") "
                   "or those of a scenario file")
        ->expected(0, 1)
        ->type_name("[SCENARIO.json]");
    app.add_flag("-v,--verbose", options.verbose, "Write the debug and trace channels to stderr");
    app.add_option("--capture", options.captureFile,
                   "Record every control transfer of the run into a pcap file (written as "
                   "FILE.<random>.partial while the command runs)")
        ->type_name("FILE.pcap");
}

}  // namespace

int RunCli(int argc, char** argv) {
    IgnoreBrokenPipe();
    const StandardStreams streams;
    CLI::App app{"Tavelin firmware updater for KORVAN USB controllers", "tavelin-cli"};
    // Image paths such as /tmp/fw.bin are arguments, never Windows-style "/option"s.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", ProductTitle(),
                         "Print the product name and version, then exit");
    GlobalOptions options;
    AddGlobalOptions(app, options);

    std::vector<std::unique_ptr<Command>> commands = MakeCommands();
    std::vector<std::pair<CLI::App*, Command*>> registered;
    registered.reserve(commands.size());
    for (const auto& command : commands)
        registered.emplace_back(command->Register(app), command.get());

    try {
        app.parse(argc, argv);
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
        return command->Run(options);
    }
    return kExitUsage;
}

}  // namespace tavelin::cli
