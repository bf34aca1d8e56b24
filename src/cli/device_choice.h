// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "app/device_scan.h"

namespace tavelin::cli {

// Whether the scanned list has an entry at `position` that an image may be chosen for, as
// "Browse" allows it. Returns kExitSuccess, or the exit code after telling the user on stderr
// what is wrong and what to do (`hint`: backend advice for an empty scan).
[[nodiscard]] int CheckDeviceChoice(const DeviceScan& scan, int position, const std::string& hint);

// Reports an error on stderr as "tavelin-cli: <text>".
void PrintError(const std::string& text);

// Accepts a --device value that is a list position (0, 1, ...) and refuses anything else with
// a sentence that says where positions come from.
[[nodiscard]] CLI::Validator DevicePositionValidator();

}  // namespace tavelin::cli
