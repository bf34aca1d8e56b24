// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tavelin {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256, fed in pieces of any size. Small and self-contained: it fingerprints a firmware
// image so that the bytes flashed are provably the bytes that were checked.
class Sha256 {
  public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    [[nodiscard]] Sha256Digest Finish();

  private:
    static constexpr std::size_t kBlockSize = 64;

    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, kBlockSize> m_pending{};
    std::size_t m_pendingLength = 0;
    std::uint64_t m_totalLength = 0;
};

[[nodiscard]] Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes);
// Lowercase hexadecimal, 64 characters.
[[nodiscard]] std::string ToHex(const Sha256Digest& digest);

}  // namespace tavelin
