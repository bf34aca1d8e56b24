// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "usb/pcap_writer.h"
#include "usb/transfer_trace.h"

namespace tavelin::cli {

// The file of --capture. It is created before the command touches a device, so a path that
// cannot be written is a usage error before any transfer. The records go to a temporary file
// beside it, each flushed as it is written, and the temporary file is renamed to the final
// name when the command ends: a killed process leaves "NAME.<random>.partial", readable up to
// the last transfer, and never a half-written NAME. The rename replaces a link at the final
// name instead of writing through it.
class CaptureFile {
  public:
    // nullptr with a one-line reason when the path cannot take the capture: a directory, a
    // missing directory, no permission to create a file there, or the firmware image itself
    // (`image`, may be empty).
    [[nodiscard]] static std::unique_ptr<CaptureFile> Create(const std::filesystem::path& path,
                                                             const std::filesystem::path& image,
                                                             std::string& error);
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    void Append(const usb::TransferRecord& record);
    // Closes the temporary file and gives it the final name; false with a reason when any
    // record could not be written or the rename failed. Later calls return the first result.
    [[nodiscard]] bool Commit(std::string& error);

  private:
    CaptureFile(std::filesystem::path path, std::filesystem::path temporary)
        : m_path(std::move(path)), m_temporary(std::move(temporary)) {}

    std::filesystem::path m_path;
    std::filesystem::path m_temporary;
    usb::PcapStream m_stream;
    bool m_committed = false;
    std::string m_commitError;
};

}  // namespace tavelin::cli
