// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavelin {

// Why a file given by path could not be read.
enum class FileStatus {
    Ok,
    Missing,     // no such file (or a path through something that is not a directory)
    NotRegular,  // a directory, FIFO, device or socket: reading it could block or never end
    TooLarge,    // more bytes than the caller's cap
    OpenFailed,  // there, but could not be opened (no access)
    ReadFailed,  // opened, but not every byte could be read
};

struct FileContents {
    FileStatus status = FileStatus::OpenFailed;
    std::vector<std::uint8_t> bytes;  // the whole file; empty unless status is Ok

    [[nodiscard]] bool Ok() const { return status == FileStatus::Ok; }
};

// Every file the tools open by a user-given path goes through here: only a regular file
// (after following symlinks) is read, and never more than `maxBytes`, so a FIFO cannot block
// and /dev/zero cannot exhaust memory.
[[nodiscard]] FileContents ReadRegularFile(const std::filesystem::path& path,
                                           std::uintmax_t maxBytes);

// The same checks without reading the contents: Ok, Missing, NotRegular or TooLarge.
[[nodiscard]] FileStatus ProbeRegularFile(const std::filesystem::path& path,
                                          std::uintmax_t maxBytes);

// A short lower-case phrase for a failed status, to follow the file's name in a message,
// e.g. "is not a regular file". `maxBytes` is the cap the caller used.
[[nodiscard]] std::string DescribeFileStatus(FileStatus status, std::uintmax_t maxBytes);

}  // namespace tavelin
