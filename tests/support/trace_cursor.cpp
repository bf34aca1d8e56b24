// SPDX-License-Identifier: Apache-2.0
#include "support/trace_cursor.h"

#include <cstdio>

#include "usb/register_protocol.h"

namespace tavelin::testing::wire {
namespace {

// `digits` is a minimum width: 0xA with 2 digits gives "0A", while a wider value is printed in
// full.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string Bytes(const std::vector<std::uint8_t>& data) {
    // Keeps a report line short: 13 bytes show as the first 12 followed by " ...", and no data as
    // "[]".
    constexpr std::size_t kShown = 12;
    std::string text;
    for (std::size_t i = 0; i < data.size() && i < kShown; ++i)
        text += (i ? " " : "") + Hex(data[i], 2);
    if (data.size() > kShown) text += " ...";
    return "[" + text + "]";
}

std::string DescribeRequest(const Request& request) {
    std::string text = std::string(request.read ? "read " : "write ") + "0x" +
                       Hex(request.address, 4) + " len " + std::to_string(request.length);
    if (!request.read) text += " " + Bytes(request.data);
    return text + " (" + request.what + ")";
}

std::string Ms(std::uint64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(us) / 1000.0);
    return text;
}

}  // namespace

std::string Describe(const usb::TransferRecord& record) {
    const bool read = record.setup.IsDeviceToHost();
    std::string text = "type 0x" + Hex(record.setup.bmRequestType, 2) + " req 0x" +
                       Hex(record.setup.bRequest, 2) + " value 0x" + Hex(record.setup.wValue, 4) +
                       " " + (read ? "read " : "write ") + "0x" + Hex(record.setup.wIndex, 4) +
                       " len " + std::to_string(record.setup.wLength);
    text += " " + Bytes(record.data) + (record.ok ? "" : " FAILED");
    return text + " on \"" + record.devicePath + "\" at " + Ms(record.timeUs);
}

// The span does not own the records, so the trace must outlive the cursor; the rules are copied.
TraceCursor::TraceCursor(std::span<const usb::TransferRecord> trace, const WireRules& rules)
    : m_trace(trace), m_rules(rules) {}

// After a difference this looks like the end of the trace as well, which stops callers that loop
// on it.
const usb::TransferRecord* TraceCursor::Peek() const {
    return Failed() || m_next >= m_trace.size() ? nullptr : &m_trace[m_next];
}

bool TraceCursor::NextIsRead(std::uint16_t address) const {
    const usb::TransferRecord* next = Peek();
    return next && next->setup.IsDeviceToHost() && next->setup.wIndex == address;
}

void TraceCursor::Fail(const std::string& problem) {
    // Keeps the first problem: once the walk is out of step, later differences say little.
    if (Failed()) return;
    m_problem = "transfer #" + std::to_string(m_next) + ": " + problem;
    // m_next still points at the transfer at fault, so the one before it is the last accepted.
    if (m_next > 0) m_problem += "\n  after:    " + Describe(m_trace[m_next - 1]);
}

std::optional<Answer> TraceCursor::Take(const Request& request) {
    if (Failed()) return std::nullopt;
    if (m_next >= m_trace.size()) {
        Fail("trace ends where the host must send " + DescribeRequest(request));
        return std::nullopt;
    }
    const usb::TransferRecord& record = m_trace[m_next];
    std::string problem = CheckRequest(record, request);
    if (problem.empty()) problem = CheckDevice(record);
    // The first transfer has no predecessor to measure from, and an unset m_pauseUs allows any
    // gap.
    if (problem.empty() && m_lastEndUs && m_pauseUs)
        problem = CheckPause(record.timeUs - *m_lastEndUs);
    if (!problem.empty()) {
        Fail(problem + "\n  expected: " + DescribeRequest(request) +
             "\n  got:      " + Describe(record));
        return std::nullopt;
    }
    ++m_next;
    m_lastEndUs = record.timeUs + record.durationUs;
    // Back to no idle time, so a caller that expects a pause must ask for it after the preceding
    // Take, not earlier.
    m_pauseUs = 0;
    // A 64-byte read that returned 60 bytes counts as failed when shortReadFails is set; a write's
    // data was already compared in CheckRequest.
    const bool complete =
        !request.read || !m_rules.shortReadFails || record.data.size() == request.length;
    return Answer{record.ok && complete, record.data, record.timeUs, *m_lastEndUs};
}

std::string TraceCursor::CheckRequest(const usb::TransferRecord& record,
                                      const Request& request) const {
    const usb::SetupPacket& setup = record.setup;
    const bool framed =
        request.read
            ? setup.bmRequestType == usb::kRequestTypeRead && setup.bRequest == usb::kRequestRead
            : setup.bmRequestType == usb::kRequestTypeWrite && setup.bRequest == usb::kRequestWrite;
    if (!framed) return "wrong request type or direction";
    // The register address travels in wIndex; a non-zero wValue is reported under the same
    // message.
    if (setup.wValue != 0 || setup.wIndex != request.address) return "wrong register address";
    if (setup.wLength != request.length) return "wrong length";
    // Only writes are compared, since a read's bytes are the device's answer and not the host's
    // choice.
    if (!request.read && record.data != request.data) return "wrong data";
    return {};
}

// A device that could not be opened shows as a failed transfer without a path.
std::string TraceCursor::CheckDevice(const usb::TransferRecord& record) const {
    if (record.devicePath.empty() && !record.ok) return {};
    if (!m_device) return record.devicePath.empty() ? "no device open" : "";
    return record.devicePath == *m_device ? ""
                                          : "sent to the wrong device, not \"" + *m_device + "\"";
}

std::string TraceCursor::CheckPause(std::uint64_t idleUs) const {
    // With a 1000 us pause and 200 us of slack, 1000 to 1200 passes. A transfer that starts before
    // the last one ended makes the caller's unsigned difference wrap to a huge value, which fails
    // the upper bound.
    if (idleUs >= *m_pauseUs && idleUs <= *m_pauseUs + m_rules.clockSlackUs) return {};
    return "waited " + Ms(idleUs) + " before it, where the host must wait " + Ms(*m_pauseUs);
}

std::string TraceCursor::Finish(std::optional<std::uint64_t> endUs) {
    if (!Failed() && m_next < m_trace.size())
        Fail("a transfer the host must not send\n  got:      " + Describe(m_trace[m_next]));
    // Checks the wait after the last transfer, which no further Take would measure; skipped
    // without `endUs`.
    if (!Failed() && endUs && m_lastEndUs && m_pauseUs) {
        const std::string pause = CheckPause(*endUs - *m_lastEndUs);
        // Set directly because Fail would number the problem after a transfer that does not exist.
        if (!pause.empty()) m_problem = "after the last transfer: " + pause;
    }
    return m_problem;
}

}  // namespace tavelin::testing::wire
