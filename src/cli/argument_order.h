// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include "cli/command_tables.h"

namespace tavelin::cli {

struct OrderedArguments {
    std::vector<std::string> args;  // program name excluded
    std::string error;              // a usage error, to follow "tavelin-cli: "; "" when none
};

// Puts the command line into the order the parser reads, or says what is wrong with it:
// - `help` becomes `--help`, `help COMMAND` becomes `COMMAND --help`;
// - global options after the command move in front of it. There, a bare --simulate takes
//   no value (the next word is the command's: `update --simulate fw.bin` updates fw.bin on
//   the built-in controller); its scenario is given as --simulate=SCENARIO.json. Before
//   the command, --simulate takes the next word unless that is a command or an option;
// - an unknown command or option is an error that names it and the nearest known one.
// --help and --version before the command, and everything after `--`, are left as they are.
[[nodiscard]] OrderedArguments OrderArguments(const CommandTables& tables,
                                              const std::vector<std::string>& args);

}  // namespace tavelin::cli
