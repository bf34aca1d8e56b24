#pragma once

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

// Every control transfer in issue order; for tests, diagnostics and pcap export.
class TransferTrace {
  public:
    void Add(TransferRecord record) { m_records.push_back(std::move(record)); }
    [[nodiscard]] const std::vector<TransferRecord>& Records() const { return m_records; }
    void Clear() { m_records.clear(); }

  private:
    std::vector<TransferRecord> m_records;
};

}  // namespace tavelin::usb
