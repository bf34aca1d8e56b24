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

FileReadStatus ReadStatusOf(FileStatus status) {
    switch (status) {
        case FileStatus::Ok:
            return FileReadStatus::Ok;
        case FileStatus::TooLarge:
            return FileReadStatus::TooLarge;
        case FileStatus::ReadFailed:
            return FileReadStatus::ReadFailed;
        default:
            return FileReadStatus::OpenFailed;
    }
}

}  // namespace

FileBytes ReadWholeFile(const std::filesystem::path& path) {
    FileContents file = ReadRegularFile(path, kMaxImageFileBytes);
    if (file.status != FileStatus::Ok) return Failure(ReadStatusOf(file.status));
    return FileBytes{FileReadStatus::Ok, std::move(file.bytes)};
}

ImageFileReader::ImageFileReader(const std::filesystem::path& path) {
    if (const FileStatus probed = ProbeRegularFile(path, kMaxImageFileBytes);
        probed != FileStatus::Ok) {
        if (probed == FileStatus::TooLarge) m_status = FileReadStatus::TooLarge;
        return;  // else it stays OpenFailed: nothing was read
    }
    m_in.open(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    if (!m_in.is_open() || error) return;
    // Grown past the cap since it was probed: still no image.
    if (length > kMaxImageFileBytes) {
        m_status = FileReadStatus::TooLarge;
        return;
    }
    m_length = static_cast<std::size_t>(length);
    m_status = FileReadStatus::Ok;
}

std::unique_ptr<std::uint8_t[]> ImageFileReader::ReadAll() {
    if (m_status != FileReadStatus::Ok) return nullptr;
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(m_length);
    const auto wanted = static_cast<std::streamsize>(m_length);
    m_in.read(reinterpret_cast<char*>(bytes.get()), wanted);
    // A file that changed its length while it was read is not the image that was opened.
    const bool whole = m_in.gcount() == wanted && m_in.peek() == std::ifstream::traits_type::eof();
    if (!whole || m_in.bad()) {
        m_status = FileReadStatus::ReadFailed;
        return nullptr;
    }
    return bytes;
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
