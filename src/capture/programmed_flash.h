// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tavelin::capture {

// What a run's program pass wrote, by flash address, for its verify pass to compare with.
// Held in pages as they are first written: a command's address has 24 bits, so however long
// the capture, this never holds more than one whole flash.
class ProgrammedFlash {
  public:
    void Write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // The first address from `address` on at which `read` differs from a byte written there.
    [[nodiscard]] std::optional<std::uint32_t> FirstDifference(
        std::uint32_t address, std::span<const std::uint8_t> read) const;
    // The byte written at `address`; 0 where none was.
    [[nodiscard]] std::uint8_t At(std::uint32_t address) const;
    void Clear();
    [[nodiscard]] std::size_t HeldBytes() const { return m_heldPages * sizeof(Page); }

  private:
    static constexpr std::size_t kPageBytes = 4096;
    struct Page {
        std::array<std::uint8_t, kPageBytes> bytes{};
        std::bitset<kPageBytes> written;
    };

    [[nodiscard]] const Page* Find(std::uint64_t address) const;

    std::vector<std::unique_ptr<Page>> m_pages;  // by address / kPageBytes, up to the last written
    std::size_t m_heldPages = 0;
};

}  // namespace tavelin::capture
