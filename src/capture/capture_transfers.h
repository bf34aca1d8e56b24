// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "capture/pcap_writer.h"

namespace tavelin::capture {

// One register read or write of a controller, put together from the submission and the
// completion usbmon recorded for it.
struct RegisterTransfer {
    std::string device;        // "bus.device" as usbmon numbered it
    std::uint64_t timeUs = 0;  // submission
    std::uint64_t endUs = 0;   // completion; the submission's time when there is none
    bool read = false;
    std::uint32_t reg = 0;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> data;  // the bytes written, or the bytes read
    bool completed = false;          // the capture holds the completion
    std::int32_t status = 0;         // of the completion: 0, or a negative errno
    // Not a register transfer: the kernel gave `device` its address. timeUs is when the
    // kernel began enumerating it (its first request to address 0 since the last address).
    bool enumeration = false;

    [[nodiscard]] bool Ok() const { return completed && status == 0; }
    // The first data byte, or 0 when there is none.
    [[nodiscard]] std::uint8_t Byte() const { return data.empty() ? 0 : data.front(); }
};

using TransferSink = std::function<void(RegisterTransfer&&)>;

// Puts the register transfers of a capture together packet by packet and hands each on in the
// order of the submissions, as soon as it and every one submitted before it is complete. Only
// transfers still waiting for a completion (or behind one) are held, so a capture of any
// length is matched in the memory of a few transfers. Every other packet (other request
// types, other transfer types, other devices) is left out, but for the kernel's enumerations
// (see `enumeration`).
class TransferMatcher {
  public:
    // A submission whose completion this many later transfers have not brought is taken as one
    // that never completes (usbmon lost the event); a real capture has a few open at once.
    static constexpr std::size_t kMostWaiting = 4096;

    explicit TransferMatcher(TransferSink sink) : m_sink(std::move(sink)) {}
    void Add(const capture::PcapPacket& packet);
    // Hands on the transfers still waiting, without their completions: the capture ends here.
    void Finish();

    // The capture holds a register transfer, not only enumerations.
    [[nodiscard]] bool AnyRegister() const { return m_anyRegister; }
    // The most transfers held at once so far.
    [[nodiscard]] std::size_t MostWaiting() const { return m_mostWaiting; }

  private:
    // Bus, device and URB id: a completion's submission.
    using Key = std::tuple<std::uint16_t, std::uint8_t, std::uint64_t>;
    struct Waiting {
        RegisterTransfer transfer;
        Key key;
        bool settled = false;  // completed, or its URB id taken by a later submission
    };

    void Submitted(RegisterTransfer&& t, const Key& key);
    void HandOnSettled();

    TransferSink m_sink;
    std::deque<Waiting> m_waiting;    // in submission order
    std::uint64_t m_firstNumber = 0;  // the submission number of m_waiting.front()
    // URB ids are reused once a transfer completes, so only open ones are looked up.
    std::map<Key, std::uint64_t> m_open;                        // submission number by key
    std::map<std::uint16_t, std::uint64_t> m_enumerationStart;  // by bus
    bool m_anyRegister = false;
    std::size_t m_mostWaiting = 0;
};

// The controllers' register transfers of a capture, in the order they were submitted, as a
// TransferMatcher hands them on; none when the capture holds no register transfer (its
// enumerations alone tell nothing).
[[nodiscard]] std::vector<RegisterTransfer> RegisterTransfers(
    std::span<const capture::PcapPacket> packets);

// The controller's name for a register, e.g. "buffer 1 status" or "write protection".
[[nodiscard]] std::string RegisterName(std::uint32_t reg);

// "0x0444" for (0x444, 4).
[[nodiscard]] std::string HexText(std::uint32_t value, int digits);

// The transfer and how it ended, e.g. "write to write protection 0x0444: stalled (EPIPE)".
[[nodiscard]] std::string DescribeTransfer(const RegisterTransfer& t);

// What a negative usbmon status means for a control transfer, e.g. "stalled (EPIPE)".
[[nodiscard]] std::string UsbmonStatusText(std::int32_t status);

}  // namespace tavelin::capture
