// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <filesystem>

namespace tavelin {

// Creates `path` for binary writing and fails when the name exists, also as a dangling link,
// so nothing is written through a link someone left there. nullptr on failure, errno set.
[[nodiscard]] std::FILE* CreateNewFile(const std::filesystem::path& path);

}  // namespace tavelin
