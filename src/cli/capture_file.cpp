// SPDX-License-Identifier: Apache-2.0
#include "cli/capture_file.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "base/path_text.h"

namespace tavelin::cli {
namespace {

namespace fs = std::filesystem;

// A name beside the final one that no earlier (killed) run has taken.
fs::path TemporaryName(const fs::path& path) {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x.partial", random() & 0xFFFFFFu);
    return fs::path(path).concat(suffix);
}

bool IsTheImage(const fs::path& path, const fs::path& image) {
    std::error_code error;
    return !image.empty() && fs::equivalent(path, image, error);
}

// Why the path cannot take the capture, or "" when it can be tried.
std::string CheckPath(const fs::path& path, const fs::path& image) {
    const std::string name = Utf8FromPath(path);
    std::error_code error;
    if (fs::is_directory(path, error)) return name + " is a directory; give a file name";
    if (IsTheImage(path, image)) {
        return name + " is the firmware image itself; give the capture another name";
    }
    const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(directory, error)) {
        return "the directory " + Utf8FromPath(directory) + " of " + name + " does not exist";
    }
    return "";
}

}  // namespace

std::unique_ptr<CaptureFile> CaptureFile::Create(const fs::path& path, const fs::path& image,
                                                 std::string& error) {
    const std::string problem = CheckPath(path, image);
    if (!problem.empty()) {
        error = "cannot capture into " + Utf8FromPath(path) + ": " + problem + ".";
        return nullptr;
    }
    std::unique_ptr<CaptureFile> capture(new CaptureFile(path, TemporaryName(path)));
    std::string reason;
    if (!capture->m_stream.Create(capture->m_temporary, reason)) {
        error = "cannot capture into " + Utf8FromPath(path) + ": " + reason + ".";
        return nullptr;
    }
    return capture;
}

CaptureFile::~CaptureFile() {
    std::string ignored;
    (void)Commit(ignored);
}

void CaptureFile::Append(const usb::TransferRecord& record) {
    // A failed write is remembered by the stream and reported by Commit.
    (void)m_stream.Append(record);
}

bool CaptureFile::Commit(std::string& error) {
    if (!m_committed) {
        m_committed = true;
        std::string reason;
        std::error_code renameError;
        if (!m_stream.Close(reason)) {
            m_commitError = "the capture is incomplete (" + reason + "); what was written is in " +
                            Utf8FromPath(m_temporary);
        } else if (fs::rename(m_temporary, m_path, renameError), renameError) {
            m_commitError = "cannot rename the capture " + Utf8FromPath(m_temporary) + " to " +
                            Utf8FromPath(m_path) + ": " + renameError.message();
        }
    }
    error = m_commitError;
    return m_commitError.empty();
}

}  // namespace tavelin::cli
