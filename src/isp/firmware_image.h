// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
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

// Whether every block of an image of this length has an address a command can carry.
[[nodiscard]] bool FitsFlashAddressSpace(std::size_t length);
// Whether an image of this length is taken as carrying an identity block.
[[nodiscard]] bool CarriesIdentityBlock(std::size_t length);
// The identity block at offset 0x2040, or nullopt when the image does not carry one.
[[nodiscard]] std::optional<IdentityBlock> ImageIdentity(std::span<const std::uint8_t> image);

}  // namespace tavelin
