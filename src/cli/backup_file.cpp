// SPDX-License-Identifier: Apache-2.0
#include "cli/backup_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "base/new_file.h"
#include "base/path_text.h"

namespace tavelin::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSuffixMask = 0xFFFFFF;

// equivalent() compares device and inode (volume and file index on Windows); a file that
// does not exist yet (a capture still to be written) is compared by its absolute name.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (b.empty()) return false;
    if (fs::equivalent(a, b, error)) return true;
    const fs::path left = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && left == right;
}

fs::path TemporaryName(const fs::path& out) {
    std::random_device random;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%06x.partial", random() & kSuffixMask);
    return fs::path(out).concat(suffix);
}

bool WriteAll(const fs::path& path, std::span<const std::uint8_t> bytes, std::string& error) {
    std::FILE* file = CreateNewFile(path);
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    error = writeError != 0 ? std::strerror(writeError) : "the file could not be written";
    return false;
}

}  // namespace

std::string BackupPathProblem(const fs::path& out, const std::vector<OtherFile>& others,
                              bool force) {
    const std::string name = Utf8FromPath(out);
    std::error_code error;
    const fs::file_status status = fs::status(out, error);
    if (fs::is_directory(status)) return name + " is a folder; give a file name";
    if (fs::exists(status) && !fs::is_regular_file(status))
        return name + " is not a regular file; give a file name";
    for (const OtherFile& other : others) {
        if (SameFile(out, other.path))
            return name + " is " + other.what + "; give the backup another name";
    }
    const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    if (!fs::is_directory(folder, error))
        return "the folder " + Utf8FromPath(folder) + " of " + name + " does not exist";
    if (fs::exists(status) && !force)
        return name + " exists; give another name, or add --force to replace it";
    return "";
}

bool WriteBackupFile(const fs::path& out, std::span<const std::uint8_t> bytes, std::string& error) {
    const fs::path temporary = TemporaryName(out);
    std::string reason;
    std::error_code ignored;
    if (!WriteAll(temporary, bytes, reason)) {
        fs::remove(temporary, ignored);
        error = "cannot write the backup to " + Utf8FromPath(out) + ": " + reason;
        return false;
    }
    std::error_code renameError;
    fs::rename(temporary, out, renameError);
    if (renameError) {
        fs::remove(temporary, ignored);
        error = "cannot write the backup to " + Utf8FromPath(out) + ": " + renameError.message();
        return false;
    }
    return true;
}

}  // namespace tavelin::cli
