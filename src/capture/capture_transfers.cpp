// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_transfers.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "isp/isp_protocol.h"
#include "usb/register_protocol.h"

namespace tavelin::capture {
namespace {

// Turns usbmon packets into register transfers and into text about them. A setup packet is decoded
// when its submission arrives, and the transfer then waits in a queue until a completion with the
// same bus, device and URB id fills in its status. The queue and the map of open keys are tied
// together by submission numbers, which let a completion find its transfer while the front of the
// queue moves on. Transfers leave from the front only, which keeps submission order, so Finish has
// to follow the last Add to release what is left.
constexpr std::uint8_t kXferTypeControl = 2;
constexpr char kSubmission = 'S';
constexpr char kCompletion = 'C';
constexpr std::uint64_t kUsPerSecond = 1000000;

// Linux errno values as usbmon reports them: negated. Kept negative here, since negating a
// status read from a file would overflow for INT32_MIN.
constexpr std::int32_t kEnoent = -2;
constexpr std::int32_t kEacces = -13;
constexpr std::int32_t kEnodev = -19;
constexpr std::int32_t kEinval = -22;
constexpr std::int32_t kEpipe = -32;
constexpr std::int32_t kEproto = -71;
constexpr std::int32_t kEconnreset = -104;
constexpr std::int32_t kEshutdown = -108;
constexpr std::int32_t kEtimedout = -110;

std::uint64_t TimeUs(const capture::UsbmonHeader& h) {
    return static_cast<std::uint64_t>(h.tsSec) * kUsPerSecond +
           static_cast<std::uint64_t>(h.tsUsec);
}

std::string DeviceName(const capture::UsbmonHeader& h) {
    return std::to_string(h.busnum) + "." + std::to_string(h.devnum);
}

// The register transfer a submission starts, when its setup packet is one.
std::optional<RegisterTransfer> FromSubmission(const capture::PcapPacket& packet) {
    const capture::UsbmonHeader& h = packet.header;
    // usbmon sets flagSetup to 0 when the setup bytes were captured; with any other value they
    // can't be decoded.
    if (h.type != kSubmission || h.xferType != kXferTypeControl || h.flagSetup != 0)
        return std::nullopt;
    const auto& s = h.setup;
    const bool read = s[0] == usb::kRequestTypeRead && s[1] == usb::kRequestRead;
    const bool write = s[0] == usb::kRequestTypeWrite && s[1] == usb::kRequestWrite;
    if (!read && !write) return std::nullopt;
    RegisterTransfer t;
    t.device = DeviceName(h);
    t.timeUs = TimeUs(h);
    t.endUs = t.timeUs;
    t.read = read;
    // Setup fields are little-endian. The register address has wValue as its upper half and wIndex
    // as its lower: bytes 2 to 5 of 00 00 05 06 give wValue 0 and wIndex 0x0605, so register
    // 0x0605.
    const auto wValue = static_cast<std::uint32_t>(s[2] | (s[3] << 8));
    const auto wIndex = static_cast<std::uint32_t>(s[4] | (s[5] << 8));
    t.reg = (wValue << 16) | wIndex;
    t.length = static_cast<std::uint16_t>(s[6] | (s[7] << 8));
    // A read has no bytes yet; Complete takes them from the completion.
    if (write) t.data = packet.payload;
    return t;
}

constexpr std::uint8_t kRequestSetAddress = 0x05;

// A device answers at address 0 until the host has given it an address of its own.
bool IsSubmissionToAddressZero(const capture::UsbmonHeader& h) {
    return h.type == kSubmission && h.xferType == kXferTypeControl && h.flagSetup == 0 &&
           h.devnum == 0;
}

// The SET_ADDRESS of an enumeration, dated from `startUs`.
std::optional<RegisterTransfer> FromSetAddress(const capture::PcapPacket& packet,
                                               std::uint64_t startUs) {
    const capture::UsbmonHeader& h = packet.header;
    if (!IsSubmissionToAddressZero(h) || h.setup[0] != 0x00 || h.setup[1] != kRequestSetAddress)
        return std::nullopt;
    RegisterTransfer t;
    // The device is named by the address it is being given, which SET_ADDRESS carries in wValue:
    // on bus 3 with wValue 7 this is "3.7", though the packet itself still went to device 0.
    t.device = std::to_string(h.busnum) + "." + std::to_string(h.setup[2] | (h.setup[3] << 8));
    t.timeUs = startUs;
    t.endUs = TimeUs(h);
    t.enumeration = true;
    return t;
}

void Complete(RegisterTransfer& t, const capture::PcapPacket& packet) {
    t.completed = true;
    t.endUs = TimeUs(packet.header);
    t.status = packet.header.status;
    // A write keeps the bytes of its submission, since its completion brings none back.
    if (t.read) t.data = packet.payload;
}

}  // namespace

void TransferMatcher::Add(const capture::PcapPacket& packet) {
    const capture::UsbmonHeader& h = packet.header;
    const Key key{h.busnum, h.devnum, h.id};
    std::optional<RegisterTransfer> address;
    // try_emplace keeps the time already stored for the bus, so the first request counts: requests
    // to address 0 at 100 and 250 and a SET_ADDRESS at 300 give a start of 100. The entry is
    // erased once the address is given, so the next enumeration on that bus is timed afresh.
    if (IsSubmissionToAddressZero(h))
        address = FromSetAddress(packet,
                                 m_enumerationStart.try_emplace(h.busnum, TimeUs(h)).first->second);
    if (address) {
        m_enumerationStart.erase(h.busnum);
        Submitted(std::move(*address), key);
    } else if (std::optional<RegisterTransfer> started = FromSubmission(packet)) {
        m_anyRegister = true;
        Submitted(std::move(*started), key);
    } else if (h.type == kCompletion) {
        const auto found = m_open.find(key);
        // The completion of a request that was not taken up, or whose submission came before the
        // capture began.
        if (found == m_open.end()) return;
        // A submission number less the front's number is the index in the queue: with 10 at the
        // front, number 12 is at index 2.
        Waiting& waiting = m_waiting[found->second - m_firstNumber];
        Complete(waiting.transfer, packet);
        waiting.settled = true;
        m_open.erase(found);
        HandOnSettled();
    }
}

void TransferMatcher::Submitted(RegisterTransfer&& t, const Key& key) {
    // The number the push below will give this transfer. Handing on doesn't disturb it, as each
    // pop shortens the queue by one and raises m_firstNumber by one.
    const std::uint64_t number = m_firstNumber + m_waiting.size();
    const auto [open, added] = m_open.try_emplace(key, number);
    if (!added) {
        // Its completion would be taken for the new one's: the older never completes.
        m_waiting[open->second - m_firstNumber].settled = true;
        open->second = number;
    }
    m_waiting.push_back({std::move(t), key, false});
    m_mostWaiting = std::max(m_mostWaiting, m_waiting.size());
    if (m_waiting.size() > kMostWaiting) {
        Waiting& oldest = m_waiting.front();
        m_open.erase(oldest.key);  // unsettled, so its key is still its own
        oldest.settled = true;
    }
    HandOnSettled();
}

// Stops at the first unsettled transfer, so one that completes early waits its turn: if 6
// completes before 5, both go out when 5 settles, and m_firstNumber becomes 7.
void TransferMatcher::HandOnSettled() {
    while (!m_waiting.empty() && m_waiting.front().settled) {
        m_sink(std::move(m_waiting.front().transfer));
        m_waiting.pop_front();
        ++m_firstNumber;
    }
}

void TransferMatcher::Finish() {
    // Those that completed behind an open transfer go out with their completion; the others still
    // have completed false.
    for (Waiting& waiting : m_waiting) m_sink(std::move(waiting.transfer));
    m_firstNumber += m_waiting.size();
    m_waiting.clear();
    m_open.clear();
}

std::vector<RegisterTransfer> RegisterTransfers(std::span<const capture::PcapPacket> packets) {
    std::vector<RegisterTransfer> out;
    TransferMatcher matcher([&out](RegisterTransfer&& t) { out.push_back(std::move(t)); });
    for (const capture::PcapPacket& packet : packets) matcher.Add(packet);
    matcher.Finish();
    if (!matcher.AnyRegister()) out.clear();
    return out;
}

std::string RegisterName(std::uint32_t reg) {
    if (reg == usb::kRegIdentity) return "identity block";
    if (reg == isp::kRegBootSelect) return "boot select";
    // Has to come before the watchdog range, which includes this register and would name it
    // "watchdog 5".
    if (reg == isp::kRegWatchdog5) return "target mark";
    if (reg >= isp::kRegWatchdog0 && reg <= isp::kRegWatchdog6)
        return "watchdog " + std::to_string(reg - isp::kRegWatchdog0);
    for (const std::uint32_t protect : isp::kRegWriteProtect)
        if (reg == protect) return "write protection";
    for (std::uint32_t buffer = 0; buffer < 2; ++buffer) {
        const std::uint32_t offset = buffer * isp::kBufferStride;
        const std::string name = "buffer " + std::to_string(buffer);
        // The data range is half-open: the register kBlockSize past its start no longer belongs to
        // it. Buffer 1 has the layout of buffer 0, moved up by kBufferStride.
        if (reg >= isp::kBufferData0 + offset &&
            reg < isp::kBufferData0 + offset + static_cast<std::uint32_t>(isp::kBlockSize))
            return name + " data";
        if (reg == isp::kBufferCommand0 + offset) return name + " command";
        if (reg == isp::kBufferStatus0 + offset) return name + " status";
    }
    return "unknown register";
}

std::string HexText(std::uint32_t value, int digits) {
    char text[16];
    // `digits` is a minimum width, so a larger value is not cut: 0x12345 with 4 digits gives
    // "0x12345". The array has room for 13 digits after the prefix.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string DescribeTransfer(const RegisterTransfer& t) {
    // The status is looked at only once completed, because its initial 0 would otherwise read as
    // "done".
    return std::string(t.read ? "read of " : "write to ") + RegisterName(t.reg) + " " +
           HexText(t.reg, 4) + " on " + t.device + ": " +
           (t.completed ? UsbmonStatusText(t.status) : "no answer in the capture");
}

std::string UsbmonStatusText(std::int32_t status) {
    switch (status) {
        case 0:
            return "done";
        case kEpipe:
            return "stalled (EPIPE)";
        case kEnodev:
            return "device gone (ENODEV)";
        case kEshutdown:
            return "device gone (ESHUTDOWN)";
        case kEtimedout:
            return "no answer in time (ETIMEDOUT)";
        case kEproto:
            return "protocol error (EPROTO)";
        case kEinval:
            return "refused by the host (EINVAL)";
        case kEacces:
            return "access denied (EACCES)";
        // The kernel reports one or the other for an unlinked URB, depending on how it was
        // unlinked.
        case kEnoent:
        case kEconnreset:
            return "cancelled by the host";
        default:
            return "failed (status " + std::to_string(status) + ")";
    }
}

}  // namespace tavelin::capture
