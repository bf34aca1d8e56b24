// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <vector>

#include "usb/identity_block.h"

namespace tavelin::testing {

inline constexpr std::size_t kIdentityOffset = 0x2040;

// A firmware image for tests: erased flash (0xFF) unless filled, and the identity block at
// 0x2040 as far as it fits, so that short images can be built the same way.
class ImageBuilder {
  public:
    using ByteAt = std::function<std::uint8_t(std::size_t)>;

    explicit ImageBuilder(std::size_t length) : m_bytes(length, 0xFF) {}

    ImageBuilder& Fill(const ByteAt& byteAt, std::size_t from = 0) {
        for (std::size_t i = from; i < m_bytes.size(); ++i) m_bytes[i] = byteAt(i);
        return *this;
    }

    ImageBuilder& Identity(std::span<const std::uint8_t> identity) {
        for (std::size_t i = 0; i < identity.size() && kIdentityOffset + i < m_bytes.size(); ++i)
            m_bytes[kIdentityOffset + i] = identity[i];
        return *this;
    }
    ImageBuilder& Identity(const IdentityBlock& block) { return Identity(std::span(block.bytes)); }

    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

    const std::filesystem::path& WriteTo(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_bytes.data()),
                   static_cast<std::streamsize>(m_bytes.size()));
        return path;
    }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// A fill whose bytes differ from their neighbours' and from erased flash, so that a block
// written to the wrong place or not at all shows.
inline ImageBuilder::ByteAt DistinctBytes(std::uint8_t seed = 0x5A) {
    return [seed](std::size_t i) {
        return static_cast<std::uint8_t>((i * 7 + seed + (i >> 8)) % 0xFF);
    };
}

}  // namespace tavelin::testing
