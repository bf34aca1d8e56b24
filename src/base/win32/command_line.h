// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace tavelin::win32 {

// The process's arguments, program name first, as UTF-8 from the wide command line: the
// narrow argv of the C runtime is in the ANSI code page and loses every character outside it
// (a file named "固件_v1.3.bin").
[[nodiscard]] std::vector<std::string> CommandLineArguments();

}  // namespace tavelin::win32
