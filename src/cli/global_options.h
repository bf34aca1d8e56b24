// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace tavelin::cli {

// Options that come before the command and hold for every command.
struct GlobalOptions {
    bool simulate = false;
    std::string scenarioFile;  // empty: the built-in scenario
    bool verbose = false;
    std::string captureFile;  // empty: no capture
};

}  // namespace tavelin::cli
