// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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
        const int exitCode = command->Run(options);
        return command->OutputIsTheResult() ? CheckOutputWritten(exitCode) : exitCode;
    }
    return kExitUsage;
}

}  // namespace tavelin::cli
