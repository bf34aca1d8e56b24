// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "usb/identity_block.h"

namespace tavelin {

// No controller holds more than 16 MiB of flash; a file far beyond that is not an image, and
// reading it would only cost memory.
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{32} * 1024 * 1024;

// Reading a firmware image file, shared by the loader and the selection check.
enum class FileReadStatus {
    Ok,
    OpenFailed,  // missing, locked, not accessible, or not a regular file
    TooLarge,    // longer than kMaxImageFileBytes
    ReadFailed,  // opened, but not every byte could be read
};

struct FileBytes {
    FileReadStatus status = FileReadStatus::OpenFailed;
    std::vector<std::uint8_t> bytes;  // the whole file; empty unless status is Ok

    [[nodiscard]] bool Ok() const { return status == FileReadStatus::Ok; }
};

// The whole file, or a status saying why not. A short read is a failure, never a shorter
// image: flashing a truncated image would report success for half a firmware.
[[nodiscard]] FileBytes ReadWholeFile(const std::filesystem::path& path);
// The same for an open stream, from its start to its end.
[[nodiscard]] FileBytes ReadWholeStream(std::istream& in);

// An image file opened for the loader, which reads it straight into the buffer it keeps: the
// file's bytes are never held twice. Opening settles whether the file can be had at all, so
// a caller can keep what it holds until then.
class ImageFileReader {
  public:
    explicit ImageFileReader(const std::filesystem::path& path);

    // Ok, or why the file cannot be read (ReadFailed only once ReadAll has run).
    [[nodiscard]] FileReadStatus Status() const { return m_status; }
    // The file's length when it was opened.
    [[nodiscard]] std::size_t Length() const { return m_length; }
    // The whole file, Length() bytes, in a buffer of its own; nullptr when it could not be read
    // to its end or no longer has the length it was opened with.
    [[nodiscard]] std::unique_ptr<std::uint8_t[]> ReadAll();

  private:
    FileReadStatus m_status = FileReadStatus::OpenFailed;
    std::size_t m_length = 0;
    std::ifstream m_in;
};

// Whether every block of an image of this length has an address a command can carry.
[[nodiscard]] bool FitsFlashAddressSpace(std::size_t length);
// Whether an image of this length is taken as carrying an identity block.
[[nodiscard]] bool CarriesIdentityBlock(std::size_t length);
// The identity block at offset 0x2040, or nullopt when the image does not carry one.
[[nodiscard]] std::optional<IdentityBlock> ImageIdentity(std::span<const std::uint8_t> image);

}  // namespace tavelin
