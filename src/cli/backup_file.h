// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tavelin::cli {

// A file the command reads or writes besides the backup, which the backup must not replace.
struct OtherFile {
    std::filesystem::path path;  // empty: none
    const char* what;            // "the firmware image", "the scenario file", ...
};

// Why `out` cannot take a backup, as a sentence for a usage error; "" when it can. Refused:
// a folder or other non-file, a folder that does not exist, one of `others` (compared as
// files, so a link or another spelling of it is it), and an existing file unless `force`.
[[nodiscard]] std::string BackupPathProblem(const std::filesystem::path& out,
                                            const std::vector<OtherFile>& others, bool force);

// Writes `bytes` under a temporary name beside `out` and renames it to `out` once every byte
// is on disk: a failure or a killed process never leaves a partial file under the final name.
// false with the reason in `error`.
[[nodiscard]] bool WriteBackupFile(const std::filesystem::path& out,
                                   std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace tavelin::cli
