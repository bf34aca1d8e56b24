// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin::cli {

// Parses the command line, runs the chosen command and returns the process exit code.
[[nodiscard]] int RunCli(int argc, char** argv);

}  // namespace tavelin::cli
