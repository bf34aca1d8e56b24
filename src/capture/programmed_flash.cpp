// SPDX-License-Identifier: Apache-2.0
#include "capture/programmed_flash.h"

namespace tavelin::capture {

void ProgrammedFlash::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t at = std::uint64_t{address} + i;
        const std::size_t index = static_cast<std::size_t>(at / kPageBytes);
        if (index >= m_pages.size()) m_pages.resize(index + 1);
        std::unique_ptr<Page>& page = m_pages[index];
        if (!page) {
            page = std::make_unique<Page>();
            ++m_heldPages;
        }
        page->bytes[at % kPageBytes] = bytes[i];
        page->written.set(at % kPageBytes);
    }
}

const ProgrammedFlash::Page* ProgrammedFlash::Find(std::uint64_t address) const {
    const std::uint64_t index = address / kPageBytes;
    return index < m_pages.size() ? m_pages[static_cast<std::size_t>(index)].get() : nullptr;
}

std::optional<std::uint32_t> ProgrammedFlash::FirstDifference(
    std::uint32_t address, std::span<const std::uint8_t> read) const {
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::uint64_t at = std::uint64_t{address} + i;
        const Page* page = Find(at);
        if (page == nullptr || !page->written.test(at % kPageBytes)) continue;
        if (page->bytes[at % kPageBytes] != read[i]) return static_cast<std::uint32_t>(at);
    }
    return std::nullopt;
}

std::uint8_t ProgrammedFlash::At(std::uint32_t address) const {
    const Page* page = Find(address);
    return page == nullptr ? 0 : page->bytes[address % kPageBytes];
}

void ProgrammedFlash::Clear() {
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_heldPages = 0;
}

}  // namespace tavelin::capture
