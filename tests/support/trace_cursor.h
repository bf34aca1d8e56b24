// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/wire_rules.h"
#include "usb/transfer_trace.h"

namespace tavelin::testing::wire {

// One transfer the host algorithm requires next.
struct Request {
    bool read = true;
    std::uint16_t address = 0;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> data;  // writes: the exact bytes
    const char* what = "";           // the step, for the report
};

// What the host got for a request.
struct Answer {
    bool ok = false;  // the transfer succeeded and, for a read, moved every byte
    std::vector<std::uint8_t> data;
    std::uint64_t startUs = 0;
    std::uint64_t endUs = 0;
};

// Walks a transfer trace in order and holds every transfer to the request, device and
// idle time the replayed algorithm expects. The first difference is kept and ends the walk.
class TraceCursor {
  public:
    TraceCursor(std::span<const usb::TransferRecord> trace, const WireRules& rules);

    // The next transfer's answer when it is exactly `request`; nullopt after a difference.
    [[nodiscard]] std::optional<Answer> Take(const Request& request);
    // The idle time before the next transfer: exactly `us` (none unless said), or any.
    void ExpectPause(std::uint64_t us) { m_pauseUs = us; }
    void AllowAnyPause() { m_pauseUs.reset(); }
    // The device path the next transfers must carry; nullopt: any non-empty path.
    void ExpectDevice(std::optional<std::string> path) { m_device = std::move(path); }

    [[nodiscard]] const usb::TransferRecord* Peek() const;
    [[nodiscard]] bool NextIsRead(std::uint16_t address) const;
    [[nodiscard]] bool Failed() const { return !m_problem.empty(); }
    void Fail(const std::string& problem);
    // Empty when every transfer was consumed as required and, given the time the host
    // finished, the trailing idle time was the one required; else the first problem.
    [[nodiscard]] std::string Finish(std::optional<std::uint64_t> endUs);

  private:
    [[nodiscard]] std::string CheckRequest(const usb::TransferRecord& record,
                                           const Request& request) const;
    [[nodiscard]] std::string CheckDevice(const usb::TransferRecord& record) const;
    [[nodiscard]] std::string CheckPause(std::uint64_t idleUs) const;

    std::span<const usb::TransferRecord> m_trace;
    WireRules m_rules;
    std::size_t m_next = 0;
    std::optional<std::uint64_t> m_lastEndUs;
    std::optional<std::uint64_t> m_pauseUs;
    std::optional<std::string> m_device;
    std::string m_problem;
};

[[nodiscard]] std::string Describe(const usb::TransferRecord& record);

}  // namespace tavelin::testing::wire
