// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace tavelin {

// The product name and version this build carries ("KORVAN - F/W Update tools",
// "1.0.1.18"). True when both are known; on false both strings are left unchanged.
[[nodiscard]] bool GetProductInfo(std::string& productName, std::string& productVersion);

// "<name> <version>" as the window title shows it, for the programs' --version; empty when the
// build carries neither.
[[nodiscard]] std::string ProductTitle();

// Where the dialog takes its title from; a test can stand in a build without the values.
using ProductInfoSource = bool (*)(std::string& productName, std::string& productVersion);

}  // namespace tavelin
