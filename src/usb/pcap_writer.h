// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "usb/transfer_trace.h"

namespace tavelin::usb {

// pcap link types of Linux usbmon captures: with the 64-byte (mmapped) header, which is what
// the writer writes, and with the 48-byte one, which lacks the fields from `interval` on.
inline constexpr std::uint32_t kLinkTypeUsbLinuxMmapped = 220;
inline constexpr std::uint32_t kLinkTypeUsbLinux = 189;
inline constexpr std::size_t kUsbmonHeaderSize = 64;
inline constexpr std::size_t kUsbmonShortHeaderSize = 48;

// The 64-byte usbmon packet header, field for field (little-endian in the files written here).
struct UsbmonHeader {
    std::uint64_t id = 0;       // URB id: the same in a submission and its completion
    char type = 0;              // 'S' submission, 'C' completion
    std::uint8_t xferType = 0;  // 2 = control
    std::uint8_t epnum = 0;     // 0x80 device to host, 0x00 host to device
    std::uint8_t devnum = 0;
    std::uint16_t busnum = 0;
    char flagSetup = 0;  // 0: setup bytes present; '-' none
    char flagData = 0;   // 0: data present; '<' or '>' none
    std::int64_t tsSec = 0;
    std::int32_t tsUsec = 0;
    std::int32_t status = 0;   // 0, -EINPROGRESS on submissions, negative errno on failure
    std::uint32_t length = 0;  // URB length
    std::uint32_t lenCap = 0;  // bytes of data captured after the header
    std::array<std::uint8_t, 8> setup{};
    std::int32_t interval = 0;
    std::int32_t startFrame = 0;
    std::uint32_t xferFlags = 0;
    std::uint32_t ndesc = 0;

    bool operator==(const UsbmonHeader&) const = default;
};

struct PcapPacket {
    UsbmonHeader header;
    std::vector<std::uint8_t> payload;  // the captured data after the header

    bool operator==(const PcapPacket&) const = default;
};

// Writes each control transfer as a submission and a completion record. Bus and device
// numbers are derived from the device path, so the same path gets the same numbers in
// every file (unless two paths of one file collide; the later one is moved on).
[[nodiscard]] bool WritePcap(const std::filesystem::path& file,
                             std::span<const TransferRecord> records, std::string& error);

class AddressBook;

// Writes a pcap file record by record, without the whole file in memory; an existing file of
// that name is replaced (for a name the user chose to save under).
class PcapFileWriter {
  public:
    PcapFileWriter();
    ~PcapFileWriter();
    PcapFileWriter(const PcapFileWriter&) = delete;
    PcapFileWriter& operator=(const PcapFileWriter&) = delete;

    [[nodiscard]] bool Open(const std::filesystem::path& file, std::string& error);
    void Add(const TransferRecord& record);
    // A usbmon event of type 'E' on bus 0, device 0, carrying `text` as its data: a note for
    // whoever reads the capture.
    void AddNote(std::uint64_t timeUs, const std::string& text);
    // False when any write failed.
    [[nodiscard]] bool Close(std::string& error);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Writes a capture as the transfers happen, each record flushed as soon as it is written, so
// a process that dies leaves a file that is readable up to its last transfer. The file is
// created, never opened if it exists: it cannot be a link planted to redirect the writes.
class PcapStream {
  public:
    PcapStream();
    ~PcapStream();
    PcapStream(const PcapStream&) = delete;
    PcapStream& operator=(const PcapStream&) = delete;

    // Creates the file and writes the pcap header; false with a reason when it cannot.
    [[nodiscard]] bool Create(const std::filesystem::path& file, std::string& error);
    // Appends the submission and completion of one transfer. After the first failed write
    // every later call fails as well.
    [[nodiscard]] bool Append(const TransferRecord& record);
    // Closes the file; false when any write, the last flush or the close failed.
    [[nodiscard]] bool Close(std::string& error);

  private:
    [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes);

    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::uint64_t m_nextId = 1;
    std::unique_ptr<AddressBook> m_addresses;
    std::string m_error;  // the first write failure
};

// Reads back a file written by WritePcap, or a usbmon capture another program took: pcap in
// either byte order with micro- or nanosecond timestamps, or pcapng; link type 220 or 189
// (the fields the 48-byte header lacks are zero). Records of other link types (another
// interface of a pcapng file) are left out.
[[nodiscard]] std::optional<std::vector<PcapPacket>> ReadPcap(const std::filesystem::path& file,
                                                              std::string& error);
// The same for the bytes of such a file.
[[nodiscard]] std::optional<std::vector<PcapPacket>> ParsePcap(std::span<const std::uint8_t> bytes,
                                                               std::string& error);
// As ParsePcap, but a last record or block cut off (the writer died while writing it) ends
// the list instead of failing it; `cutOff` tells whether one was.
[[nodiscard]] std::optional<std::vector<PcapPacket>> ParsePcapUpToCut(
    std::span<const std::uint8_t> bytes, bool& cutOff, std::string& error);

// The negative errno usbmon shows for a failed transfer with the given last-error code.
[[nodiscard]] std::int32_t UsbmonStatusFor(std::uint32_t lastError);

}  // namespace tavelin::usb
