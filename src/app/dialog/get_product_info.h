// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// The product name and version this build carries ("KORVAN - F/W Update tools",
// "1.0.1.18"). True when both are known; on false both strings are left unchanged.
[[nodiscard]] bool GetProductInfo(std::string& productName, std::string& productVersion);

// "<program> <version>", as a program's --version names it ("tavelin-cli 1.0.1.18"); the
// program alone when the build carries no version.
[[nodiscard]] std::string ProgramVersion(std::string_view program);

// Where the dialog takes its title from; a test can stand in a build without the values.
using ProductInfoSource = bool (*)(std::string& productName, std::string& productVersion);

}  // namespace tavelin
