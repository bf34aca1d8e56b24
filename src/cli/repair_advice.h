// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/device_list.h"

namespace tavelin::cli {

// What to run after a failed update, from a scan made after it: when exactly one controller
// waits in its bootloader, the command that repairs it, with its list position, so that
// another controller of the product (listed before it) is never updated in its place.
// `image` is the image path as the user gave it.
[[nodiscard]] std::string RepairAdvice(const DeviceList& after, const std::string& image);

// The path as one shell word: unchanged when it needs no quoting, else in double quotes.
[[nodiscard]] std::string ShellWord(const std::string& text);

}  // namespace tavelin::cli
