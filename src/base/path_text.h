// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavelin {

// Text is UTF-8 everywhere in the core; a path built straight from a std::string would be
// read in the system's narrow code page on Windows. Every text <-> path conversion goes
// through these two.
[[nodiscard]] std::filesystem::path PathFromUtf8(std::string_view text);
[[nodiscard]] std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace tavelin
