// SPDX-License-Identifier: Apache-2.0
#include "isp/firmware_image.h"

#include <algorithm>
#include <istream>
#include <limits>

#include "base/regular_file.h"
#include "isp/isp_protocol.h"

namespace tavelin {

namespace {

FileBytes Failure(FileReadStatus status) {
    return FileBytes{status, {}};
}

}  // namespace

FileBytes ReadWholeFile(const std::filesystem::path& path) {
    FileContents file = ReadRegularFile(path, kMaxImageFileBytes);
    switch (file.status) {
        case FileStatus::Ok:
            return FileBytes{FileReadStatus::Ok, std::move(file.bytes)};
        case FileStatus::TooLarge:
            return Failure(FileReadStatus::TooLarge);
        case FileStatus::ReadFailed:
            return Failure(FileReadStatus::ReadFailed);
        default:
            return Failure(FileReadStatus::OpenFailed);
    }
}

FileBytes ReadWholeStream(std::istream& in) {
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (!in || end < 0) return Failure(FileReadStatus::ReadFailed);
    // Checked before allocating: the length travels as a 32-bit signed count afterwards.
    if (end > std::numeric_limits<std::int32_t>::max()) return Failure(FileReadStatus::TooLarge);
    in.seekg(0, std::ios::beg);
    if (!in) return Failure(FileReadStatus::ReadFailed);
    FileBytes result{FileReadStatus::Ok, std::vector<std::uint8_t>(static_cast<std::size_t>(end))};
    if (end > 0) {
        in.read(reinterpret_cast<char*>(result.bytes.data()), static_cast<std::streamsize>(end));
        if (in.gcount() != static_cast<std::streamsize>(end)) {
            return Failure(FileReadStatus::ReadFailed);
        }
    }
    return result;
}

bool FitsFlashAddressSpace(std::size_t length) {
    return length <= static_cast<std::size_t>(isp::kFlashAddressLimit);
}

bool CarriesIdentityBlock(std::size_t length) {
    return length >= static_cast<std::size_t>(isp::kImageIdentityMinLength);
}

std::optional<IdentityBlock> ImageIdentity(std::span<const std::uint8_t> image) {
    if (!CarriesIdentityBlock(image.size())) return std::nullopt;
    IdentityBlock block;
    const auto first = image.begin() + isp::kImageIdentityOffset;
    std::copy(first, first + IdentityBlock::kSize, block.bytes.begin());
    return block;
}

}  // namespace tavelin
