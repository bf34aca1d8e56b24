// SPDX-License-Identifier: Apache-2.0
#include "base/regular_file.h"

#include <fstream>
#include <system_error>

namespace tavelin {
namespace {

FileContents Failure(FileStatus status) {
    return FileContents{status, {}};
}

// Reads at most maxBytes + 1 bytes: one more than allowed proves the file grew past the cap
// since it was probed, without trusting the size the file system reported.
FileContents ReadCapped(std::ifstream& in, std::uintmax_t maxBytes, std::uintmax_t expected) {
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    FileContents result{FileStatus::Ok, {}};
    result.bytes.reserve(static_cast<std::size_t>(expected));
    std::vector<char> chunk(kChunk);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        result.bytes.insert(result.bytes.end(), chunk.begin(), chunk.begin() + got);
        if (result.bytes.size() > maxBytes) return Failure(FileStatus::TooLarge);
    }
    if (in.bad() || !in.eof()) return Failure(FileStatus::ReadFailed);
    return result;
}

}  // namespace

FileStatus ProbeRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return FileStatus::Missing;
    if (error) return FileStatus::OpenFailed;
    if (!std::filesystem::is_regular_file(status)) return FileStatus::NotRegular;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return FileStatus::OpenFailed;
    return size > maxBytes ? FileStatus::TooLarge : FileStatus::Ok;
}

FileContents ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    const FileStatus probed = ProbeRegularFile(path, maxBytes);
    if (probed != FileStatus::Ok) return Failure(probed);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return Failure(FileStatus::OpenFailed);
    std::error_code error;
    const std::uintmax_t expected = std::filesystem::file_size(path, error);
    return ReadCapped(in, maxBytes, error ? 0 : expected);
}

std::string DescribeFileStatus(FileStatus status, std::uintmax_t maxBytes) {
    switch (status) {
        case FileStatus::Ok:
            return "was read";
        case FileStatus::Missing:
            return "does not exist";
        case FileStatus::NotRegular:
            return "is not a regular file (a directory, pipe or device)";
        case FileStatus::TooLarge:
            return "is larger than " + std::to_string(maxBytes) + " bytes";
        case FileStatus::OpenFailed:
            return "cannot be opened: check that you may read it";
        case FileStatus::ReadFailed:
            break;
    }
    return "could not be read to its end";
}

}  // namespace tavelin
