// SPDX-License-Identifier: Apache-2.0
#include "support/capture_formats.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace tavelin::testing {
namespace {

// Repackages a little-endian usbmon capture as classic pcap or pcapng, in either byte order and
// with the long or the short usbmon header. UsbmonRecords strips the container, Reshape converts
// each record's own header, and ClassicPcap or PcapngBuilder wraps the results again. The usbmon
// header follows the byte order of its container, so both steps must be given the same Endian and
// link type. The builder appends each block to one buffer, in the byte order set by the latest
// section.
constexpr std::size_t kPcapHeaderSize = 24;
constexpr std::size_t kPcapRecordHeaderSize = 16;
constexpr std::size_t kMmappedHeaderSize = 64;
constexpr std::size_t kShortHeaderSize = 48;
// With this link type the usbmon header ends after 48 bytes; records of other link types keep all
// 64.
constexpr std::uint32_t kLinkTypeShortHeader = 189;
constexpr std::uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr std::uint32_t kMagicNanoseconds = 0xA1B23C4D;
constexpr std::uint32_t kSnapLength = 0x40000;

// These bytes read the same in both directions (0A 0D 0D 0A), so a reader can recognise a section
// before it knows the byte order, which the byte-order magic then settles.
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kSimplePacketBlock = 3;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;

// The numbers of the 64-byte usbmon header: offset and size. The setup bytes are not one.
constexpr std::pair<std::size_t, std::size_t> kHeaderNumbers[] = {
    {0, 8},  {12, 2}, {16, 8}, {24, 4}, {28, 4}, {32, 4},
    {36, 4}, {48, 4}, {52, 4}, {56, 4}, {60, 4}};

// Appends the low size bytes of value and silently drops higher ones; size may be at most 8, the
// width of value. For 0x1234 in two bytes, big-endian shifts by 8 and then 0, giving 12 34, and
// little-endian gives 34 12.
void Put(CaptureBytes& out, std::uint64_t value, std::size_t size, Endian endian) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (endian == Endian::Little ? i : size - 1 - i);
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t GetLe32(const CaptureBytes& in, std::size_t offset) {
    return static_cast<std::uint32_t>(in.at(offset) | in.at(offset + 1) << 8 |
                                      in.at(offset + 2) << 16 | in.at(offset + 3) << 24);
}

// Alignment is counted from the start of the given buffer, so this is applied to a block body
// before the block's type and length are put around it.
void PadToFour(CaptureBytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

// Expects a little-endian classic capture and skips its file header without looking at the magic.
// A capture with nothing after that header yields no records.
std::vector<CaptureBytes> UsbmonRecords(const CaptureBytes& pcap) {
    std::vector<CaptureBytes> records;
    std::size_t offset = kPcapHeaderSize;
    while (offset < pcap.size()) {
        // The captured length follows the 8-byte timestamp in the record header.
        const std::uint32_t size = GetLe32(pcap, offset + 8);
        offset += kPcapRecordHeaderSize;
        if (pcap.size() - offset < size) throw std::invalid_argument("not a whole capture");
        records.emplace_back(pcap.begin() + static_cast<std::ptrdiff_t>(offset),
                             pcap.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
    }
    return records;
}

// The record must be little-endian and start with a full 64-byte usbmon header, because the
// offsets below are used without a length check. Payload bytes are never reordered.
CaptureBytes Reshape(const CaptureBytes& record, Endian endian, std::uint32_t linkType) {
    CaptureBytes out = record;
    if (endian == Endian::Big) {
        // A length of 64 stored as 40 00 00 00 becomes 00 00 00 40. This has to come before the
        // header is shortened, since the table also covers offsets 48 to 63, where the payload
        // would otherwise already have moved.
        for (const auto& [offset, size] : kHeaderNumbers) {
            std::reverse(out.begin() + static_cast<std::ptrdiff_t>(offset),
                         out.begin() + static_cast<std::ptrdiff_t>(offset + size));
        }
    }
    if (linkType == kLinkTypeShortHeader) {
        // Removes bytes 48 to 63, so the payload follows the short header directly: a 72-byte
        // record shrinks to 56.
        out.erase(out.begin() + kShortHeaderSize, out.begin() + kMmappedHeaderSize);
    }
    return out;
}

// Writes only the container, so the records must already have the byte order and header form that
// endian and linkType announce. The nanoseconds flag changes nothing but the magic, as the
// timestamps are zero.
CaptureBytes ClassicPcap(const std::vector<CaptureBytes>& records, Endian endian, bool nanoseconds,
                         std::uint32_t linkType) {
    CaptureBytes out;
    Put(out, nanoseconds ? kMagicNanoseconds : kMagicMicroseconds, 4, endian);
    Put(out, 2, 2, endian);
    Put(out, 4, 2, endian);
    Put(out, 0, 8, endian);  // time zone and accuracy
    Put(out, kSnapLength, 4, endian);
    Put(out, linkType, 4, endian);
    for (const CaptureBytes& record : records) {
        Put(out, 0, 8, endian);  // timestamp: explain goes by the usbmon header's
        // Captured and original length are equal, which marks the record as not cut short.
        Put(out, record.size(), 4, endian);
        Put(out, record.size(), 4, endian);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// The byte order is switched first, so this header and the blocks after it use it. Interface
// numbers start again at 0 in each pcapng section, so a new section needs its own Interface calls
// before its packets.
PcapngBuilder& PcapngBuilder::Section(Endian endian) {
    m_endian = endian;
    CaptureBytes body;
    Put(body, kByteOrderMagic, 4, endian);
    Put(body, 1, 2, endian);  // version 1.0
    Put(body, 0, 2, endian);
    Put(body, ~std::uint64_t{0}, 8, endian);  // section length not given
    Block(kSectionHeaderBlock, body);
    return *this;
}

PcapngBuilder& PcapngBuilder::Interface(std::uint32_t linkType, std::uint32_t snapLength) {
    CaptureBytes body;
    Put(body, linkType, 2, m_endian);
    Put(body, 0, 2, m_endian);
    Put(body, snapLength, 4, m_endian);
    Block(kInterfaceBlock, body);
    return *this;
}

// The interface number is the position of an Interface call within the section, counted from 0.
// Both lengths are the size before padding: 70 data bytes are recorded as 70, while the 20 + 70
// byte body is padded to 92.
PcapngBuilder& PcapngBuilder::Enhanced(std::uint32_t interface, const CaptureBytes& data) {
    CaptureBytes body;
    Put(body, interface, 4, m_endian);
    Put(body, 0, 8, m_endian);  // timestamp: explain goes by the usbmon header's
    Put(body, data.size(), 4, m_endian);
    Put(body, data.size(), 4, m_endian);
    body.insert(body.end(), data.begin(), data.end());
    PadToFour(body);
    Block(kEnhancedPacketBlock, body);
    return *this;
}

// This block type carries no interface number or timestamp; readers assign it to the section's
// first interface and work out the captured length from that interface's snap length.
PcapngBuilder& PcapngBuilder::Simple(const CaptureBytes& data) {
    CaptureBytes body;
    Put(body, data.size(), 4, m_endian);
    body.insert(body.end(), data.begin(), data.end());
    PadToFour(body);
    Block(kSimplePacketBlock, body);
    return *this;
}

// The body is taken as raw bytes, so any numbers in it must already be in the section's byte
// order.
PcapngBuilder& PcapngBuilder::Other(std::uint32_t type, const CaptureBytes& body) {
    CaptureBytes padded = body;
    PadToFour(padded);
    Block(type, padded);
    return *this;
}

// The extra 12 bytes are the type and the two copies of the length, so an 8-byte interface body
// makes a 20-byte block. The body must already be a multiple of four long, as no padding is added
// here.
void PcapngBuilder::Block(std::uint32_t type, const CaptureBytes& body) {
    const std::size_t length = body.size() + 12;
    Put(m_bytes, type, 4, m_endian);
    Put(m_bytes, length, 4, m_endian);
    m_bytes.insert(m_bytes.end(), body.begin(), body.end());
    Put(m_bytes, length, 4, m_endian);
}

CaptureBytes AsClassicPcap(const CaptureBytes& pcap, Endian endian, bool nanoseconds,
                           std::uint32_t linkType) {
    std::vector<CaptureBytes> records = UsbmonRecords(pcap);
    for (CaptureBytes& record : records) record = Reshape(record, endian, linkType);
    return ClassicPcap(records, endian, nanoseconds, linkType);
}

CaptureBytes AsPcapng(const CaptureBytes& pcap, Endian endian, std::uint32_t linkType) {
    PcapngBuilder builder(endian);
    // The single interface must come before the packets, which all refer to it as number 0.
    builder.Interface(linkType);
    for (const CaptureBytes& record : UsbmonRecords(pcap)) {
        builder.Enhanced(0, Reshape(record, endian, linkType));
    }
    return builder.Bytes();
}

}  // namespace tavelin::testing
