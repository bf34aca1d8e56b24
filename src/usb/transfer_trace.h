// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "usb/setup_packet.h"

namespace tavelin::usb {

// One control transfer as the host saw it.
struct TransferRecord {
    std::uint64_t timeUs = 0;  // clock time when the transfer was issued
    std::string devicePath;    // path the connection was opened on; empty when unknown
    SetupPacket setup;
    // Reads: the bytes the host received (empty on failure). Writes: the bytes it sent.
    std::vector<std::uint8_t> data;
    bool ok = false;
    std::uint32_t error = 0;       // last-error code (win_error.h) when !ok, else 0
    std::uint64_t durationUs = 0;  // clock time the transfer took
};

// Every control transfer in issue order; for tests, diagnostics and pcap export. With a
// limit, the oldest records make room for new ones (a quarter of the limit at a time, so
// adding stays cheap), and the count of those dropped is kept. A disabled trace keeps
// nothing, for programs that have no use for it.
class TransferTrace {
  public:
    void SetLimit(std::size_t maxRecords) { m_limit = maxRecords; }
    void Disable() {
        m_enabled = false;
        Clear();
    }
    void Add(TransferRecord record) {
        if (!m_enabled) return;
        if (m_limit != 0 && m_records.size() >= m_limit) DropOldest();
        m_records.push_back(std::move(record));
    }
    [[nodiscard]] const std::vector<TransferRecord>& Records() const { return m_records; }
    [[nodiscard]] std::size_t Dropped() const { return m_dropped; }
    void Clear() {
        m_records.clear();
        m_dropped = 0;
    }

  private:
    void DropOldest() {
        const std::size_t count = std::min(m_records.size(), std::max<std::size_t>(1, m_limit / 4));
        m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(count));
        m_dropped += count;
    }

    std::vector<TransferRecord> m_records;
    std::size_t m_limit = 0;  // 0: none
    std::size_t m_dropped = 0;
    bool m_enabled = true;
};

}  // namespace tavelin::usb
