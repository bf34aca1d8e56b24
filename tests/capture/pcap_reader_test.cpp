// SPDX-License-Identifier: Apache-2.0
// The reader takes a usbmon capture in whatever shape another program saved it: each row
// rewrites one capture the writer produced and must read back to the same packets. Then
// pcapng files cut short, and blocks whose lengths are garbage.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "support/capture_formats.h"
#include "support/temp_file.h"
#include "usb/win_error.h"

namespace tavelin::capture {

using namespace usb;

namespace {

using tavelin::testing::AsClassicPcap;
using tavelin::testing::AsPcapng;
using tavelin::testing::CaptureBytes;
using tavelin::testing::Endian;
using tavelin::testing::kLinkTypeEthernet;
using tavelin::testing::PcapngBuilder;
using tavelin::testing::Reshape;
using tavelin::testing::UsbmonRecords;
using ::testing::HasSubstr;

// Set in every record so that a field lost or read in the wrong byte order shows.
constexpr std::int32_t kInterval = 0x11223344;
constexpr std::int32_t kStartFrame = 0x05060708;
constexpr std::uint32_t kXferFlags = 0x00000204;
// The longer header continues past its first 48 bytes with 32-bit fields: the interval at 48, the
// start frame at 52 and the transfer flags at 56.
constexpr std::size_t kMmappedFieldsOffset = 48;

// These pcapng block types carry no packets, so a reader has to step over them by their length.
constexpr std::uint32_t kNameResolutionBlock = 4;
constexpr std::uint32_t kInterfaceStatisticsBlock = 5;
// Where the first packet block of AsPcapng's file starts: after the section header (28
// bytes) and the interface description (20 bytes).
constexpr std::size_t kFirstPacketBlock = 48;

// An identity read, a one-byte write, and a stalled read on another device.
std::vector<TransferRecord> Trace() {
    // Three transfers become six packets. The last one failed and has no data, so the conversions
    // also have to carry a packet with an error status and an empty payload.
    return {
        {1'000'250,
         "sim:0/app#1",
         {0xC0, 0x81, 0x0000, 0xB500, 5},
         {0xE0, 0x01, 0x02, 0xC2, 0x12},
         true,
         0,
         1000},
        {1'003'000, "sim:0/app#1", {0x40, 0x80, 0x0000, 0x0606, 1}, {0xE7}, true, 0, 1000},
        {2'000'000,
         "sim:0/bl#2",
         {0xC0, 0x81, 0x0001, 0x0002, 1},
         {},
         false,
         kErrorGenFailure,
         500},
    };
}

// Stores the low byte first whatever the host's byte order. `at` throws if the field would run
// past the end, so a wrong offset fails the test instead of corrupting memory.
void PutLe32(CaptureBytes& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The bytes are promoted to int before the shifts, so a top byte of 0x80 or more gives a negative
// value. The cast turns it back into the unsigned length.
std::uint32_t GetLe32(const CaptureBytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes.at(offset) | bytes.at(offset + 1) << 8 |
                                      bytes.at(offset + 2) << 16 | bytes.at(offset + 3) << 24);
}

// The writer's capture of Trace(), with the mmapped header's last fields filled in.
CaptureBytes WrittenCapture() {
    // Goes through a real file, then splits it into records, patches them and wraps them in a
    // fresh file header. The conversions thus start from what the writer really produces, with
    // non-zero values in fields that would otherwise prove nothing.
    std::string error;
    const auto file = tavelin::testing::TestFile("written.pcap");
    EXPECT_TRUE(WritePcap(file, Trace(), error)) << error;
    std::ifstream in(file, std::ios::binary);
    const CaptureBytes written{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::vector<CaptureBytes> records = UsbmonRecords(written);
    for (CaptureBytes& record : records) {
        PutLe32(record, kMmappedFieldsOffset, static_cast<std::uint32_t>(kInterval));
        PutLe32(record, kMmappedFieldsOffset + 4, static_cast<std::uint32_t>(kStartFrame));
        PutLe32(record, kMmappedFieldsOffset + 8, kXferFlags);
    }
    // The records are patched in little-endian order, so the file around them has to be declared
    // little-endian too. The `false` selects microsecond timestamps.
    return tavelin::testing::ClassicPcap(records, Endian::Little, false, kLinkTypeUsbLinuxMmapped);
}

// `cutOff` starts as true so that the check below passes only if the parser really clears it.
// After a failed parse an empty list is returned, which lets the caller's comparison fail normally
// instead of reading an empty optional.
std::vector<PcapPacket> ReadWhole(const CaptureBytes& bytes) {
    bool cutOff = true;
    std::string error;
    const auto packets = ParsePcapUpToCut(bytes, cutOff, error);
    EXPECT_TRUE(packets) << error;
    EXPECT_FALSE(cutOff) << error;
    return packets.value_or(std::vector<PcapPacket>{});
}

// What a capture with the 48-byte header holds of `packets`.
std::vector<PcapPacket> WithoutMmappedFields(std::vector<PcapPacket> packets) {
    // The 48-byte header has no room for these four fields, so the reader is expected to leave
    // them at zero. `packets` is a copy, and the caller's list keeps its values.
    for (PcapPacket& packet : packets) {
        packet.header.interval = 0;
        packet.header.startFrame = 0;
        packet.header.xferFlags = 0;
        packet.header.ndesc = 0;
    }
    return packets;
}

// A simple packet block has neither an interface number nor a timestamp. It belongs to the first
// interface described, and the packets can match the original only if nothing in them is taken
// from the block's own time.
CaptureBytes PcapngWithSimplePackets(const CaptureBytes& pcap) {
    PcapngBuilder builder(Endian::Little);
    builder.Interface(kLinkTypeUsbLinuxMmapped, 0x40000);
    for (const CaptureBytes& record : UsbmonRecords(pcap)) builder.Simple(record);
    return builder.Bytes();
}

// Wireshark capturing on the network card and on usbmon at once; a name resolution block
// and interface statistics as it writes them.
CaptureBytes PcapngWithAnEthernetInterface(const CaptureBytes& pcap) {
    // At 60 bytes this frame is longer than the 48-byte usbmon header, so length alone does not
    // tell it from a usbmon record. The reader has to go by the interface.
    const CaptureBytes frame(60, 0xFF);
    const CaptureBytes runt(14, 0xAB);  // shorter than any usbmon header
    PcapngBuilder builder(Endian::Little);
    builder.Interface(kLinkTypeEthernet).Interface(kLinkTypeUsbLinuxMmapped);
    builder.Other(kNameResolutionBlock, CaptureBytes(4, 0));
    for (const CaptureBytes& record : UsbmonRecords(pcap)) {
        // Interface 0 is Ethernet and 1 is usbmon. Each record sits between two foreign packets,
        // so a reader that took one of them for usbmon would either report an error or return
        // extra packets.
        builder.Enhanced(0, frame).Enhanced(1, record).Enhanced(0, runt);
    }
    builder.Other(kInterfaceStatisticsBlock, CaptureBytes(12, 0x01));
    return builder.Bytes();
}

// The same with the usbmon interface described first: the order of the interfaces is the
// capturing program's choice.
CaptureBytes PcapngWithUsbmonBeforeAnEthernetInterface(const CaptureBytes& pcap) {
    // Here usbmon is interface 0 and Ethernet 1, so a reader that assumes a fixed position, or
    // uses the link type of the last interface described, fails in this row or in the one above.
    const CaptureBytes frame(60, 0xFF);
    PcapngBuilder builder(Endian::Little);
    builder.Interface(kLinkTypeUsbLinuxMmapped).Interface(kLinkTypeEthernet);
    for (const CaptureBytes& record : UsbmonRecords(pcap))
        builder.Enhanced(1, frame).Enhanced(0, record);
    return builder.Bytes();
}

// A second section in the other byte order, whose interfaces are numbered anew.
CaptureBytes PcapngInTwoSections(const CaptureBytes& pcap) {
    const std::vector<CaptureBytes> records = UsbmonRecords(pcap);
    // Six records give a half of 3, which puts the two packets of the second transfer in different
    // sections.
    const std::size_t half = records.size() / 2;
    PcapngBuilder builder(Endian::Little);
    builder.Interface(kLinkTypeUsbLinuxMmapped);
    for (std::size_t i = 0; i < half; ++i) builder.Enhanced(0, records[i]);
    // In this section interface 1 is usbmon, while index 1 of a list that still began with the
    // first section's interface would be Ethernet. The reader must drop its list and its byte
    // order when a new section starts.
    builder.Section(Endian::Big).Interface(kLinkTypeEthernet).Interface(kLinkTypeUsbLinuxMmapped);
    for (std::size_t i = half; i < records.size(); ++i) {
        // The usbmon header is stored in the capturing machine's byte order, so the record itself
        // has to be rewritten as well as the blocks around it.
        builder.Enhanced(1, Reshape(records[i], Endian::Big, kLinkTypeUsbLinuxMmapped));
    }
    return builder.Bytes();
}

// `convert` turns the writer's capture into the shape under test. `shortHeader` changes the
// expected packets, since the 48-byte header loses fields.
struct FormatRow {
    const char* name;
    std::function<CaptureBytes(const CaptureBytes&)> convert;
    bool shortHeader = false;  // link type 189
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const FormatRow& row, std::ostream* out) {
    *out << row.name;
}

class CaptureFormatTest : public ::testing::TestWithParam<FormatRow> {};

// The original is checked for non-zero fields before anything is compared. Without that, a reader
// that dropped the interval and flags in both files would compare zeros with zeros and pass.
TEST_P(CaptureFormatTest, ReadsToTheSamePackets) {
    const CaptureBytes written = WrittenCapture();
    const std::vector<PcapPacket> original = ReadWhole(written);
    ASSERT_EQ(original.size(), 2 * Trace().size());
    ASSERT_EQ(original[0].header.interval, kInterval);
    ASSERT_EQ(original[0].header.xferFlags, kXferFlags);

    const std::vector<PcapPacket> converted = ReadWhole(GetParam().convert(written));
    EXPECT_EQ(converted, GetParam().shortHeader ? WithoutMmappedFields(original) : original);
}

// Short aliases that keep the rows of the tables below readable.
constexpr auto kMmapped = kLinkTypeUsbLinuxMmapped;
constexpr auto kShort = kLinkTypeUsbLinux;

// Rows that convert to link type 189 end in `true`, and the others leave `shortHeader` at its
// default of false. Names become part of the test names, so they must be unique and hold only
// letters, digits or underscores.
const FormatRow kFormats[] = {
    {"PcapBigEndian", [](const auto& p) { return AsClassicPcap(p, Endian::Big, false, kMmapped); }},
    {"PcapNanoseconds",
     [](const auto& p) { return AsClassicPcap(p, Endian::Little, true, kMmapped); }},
    {"PcapNanosecondsBigEndian",
     [](const auto& p) { return AsClassicPcap(p, Endian::Big, true, kMmapped); }},
    {"PcapLinkType189",
     [](const auto& p) { return AsClassicPcap(p, Endian::Little, false, kShort); }, true},
    {"PcapLinkType189BigEndian",
     [](const auto& p) { return AsClassicPcap(p, Endian::Big, false, kShort); }, true},
    {"PcapngLittleEndian", [](const auto& p) { return AsPcapng(p, Endian::Little, kMmapped); }},
    {"PcapngBigEndian", [](const auto& p) { return AsPcapng(p, Endian::Big, kMmapped); }},
    {"PcapngLinkType189", [](const auto& p) { return AsPcapng(p, Endian::Little, kShort); }, true},
    {"PcapngLinkType189BigEndian", [](const auto& p) { return AsPcapng(p, Endian::Big, kShort); },
     true},
    {"PcapngSimplePackets", PcapngWithSimplePackets},
    {"PcapngWithAnEthernetInterface", PcapngWithAnEthernetInterface},
    {"PcapngWithUsbmonBeforeAnEthernetInterface", PcapngWithUsbmonBeforeAnEthernetInterface},
    {"PcapngInTwoSections", PcapngInTwoSections},
};

INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcapngReader, CutInsideTheLastBlockKeepsTheBlocksBefore) {
    const CaptureBytes written = WrittenCapture();
    const std::vector<PcapPacket> original = ReadWhole(written);
    // Drops the sixth packet. The five before it are what a reader should still return when the
    // last block is incomplete.
    const std::vector<PcapPacket> allButLast(original.begin(), original.end() - 1);
    for (const Endian endian : {Endian::Little, Endian::Big}) {
        const CaptureBytes whole = AsPcapng(written, endian, kMmapped);
        // The same capture without its last record ends where the last block starts.
        std::vector<CaptureBytes> records = UsbmonRecords(written);
        records.pop_back();
        const CaptureBytes clipped =
            AsPcapng(tavelin::testing::ClassicPcap(records, Endian::Little, false, kMmapped),
                     endian, kMmapped);
        // The two files are the same up to the last block, so the difference in their sizes is
        // that block's length.
        const std::size_t lastBlock = whole.size() - clipped.size();
        EXPECT_EQ(ReadWhole(clipped), allButLast);
        // The cuts fall inside the type field, inside the length field, just after both, two bytes
        // into the packet data that follows the block's 28 fixed bytes, and one byte before the
        // end. Zero is not listed, because a file ending between blocks is whole, as the check on
        // `clipped` shows.
        for (const std::size_t kept :
             {std::size_t{1}, std::size_t{5}, std::size_t{8}, std::size_t{30}, lastBlock - 1}) {
            SCOPED_TRACE("kept " + std::to_string(kept) + " bytes of the last block");
            // A view into `whole` rather than a copy. It runs `kept` bytes past the point where
            // the last block starts.
            const std::span<const std::uint8_t> cut(whole.data(), clipped.size() + kept);
            bool cutOff = false;
            std::string error;
            const auto packets = ParsePcapUpToCut(cut, cutOff, error);
            ASSERT_TRUE(packets) << error;
            EXPECT_TRUE(cutOff);
            EXPECT_EQ(*packets, allButLast);
            // The strict parser refuses the same bytes that the tolerant one accepts, so the two
            // must differ in how they treat a cut and not in what they count as one.
            EXPECT_FALSE(ParsePcap(cut, error));
            EXPECT_THAT(error, HasSubstr("truncated pcapng block"));
        }
    }
}

TEST(PcapngReader, CutInsideTheSectionHeaderHoldsNothing) {
    const CaptureBytes whole = AsPcapng(WrittenCapture(), Endian::Big, kMmapped);
    bool cutOff = false;
    std::string error;
    // Ten bytes hold the block type, the length and half of the byte-order magic, so the byte
    // order is not yet known. This still counts as a cut with no packets, not as an error.
    const auto packets = ParsePcapUpToCut(std::span(whole).first(10), cutOff, error);
    ASSERT_TRUE(packets) << error;
    EXPECT_TRUE(cutOff);
    EXPECT_TRUE(packets->empty());
}

// A spoiled copy of AsPcapng's little-endian file: `value` put at `offset`, or at the end
// of the first packet block when `offset` is npos.
std::function<CaptureBytes(const CaptureBytes&)> Spoiled(std::size_t offset, std::uint32_t value) {
    // Captures `offset` and `value` by copy, because the returned function runs long after this
    // call has ended.
    return [=](const CaptureBytes& pcap) {
        CaptureBytes bytes = AsPcapng(pcap, Endian::Little, kMmapped);
        // A block repeats its length in its last four bytes. Adding the length to the block's
        // start and going back four finds that copy, which lets a row spoil it without knowing how
        // long the first packet is.
        const std::size_t at = offset != std::string::npos
                                   ? offset
                                   : kFirstPacketBlock + GetLe32(bytes, kFirstPacketBlock + 4) - 4;
        PutLe32(bytes, at, value);
        return bytes;
    };
}

std::function<CaptureBytes(const CaptureBytes&)> Built(
    const std::function<void(PcapngBuilder&, const std::vector<CaptureBytes>&)>& build) {
    // Capturing by value copies the `build` function itself, not the reference to it, so rows can
    // pass a temporary lambda.
    return [=](const CaptureBytes& pcap) {
        PcapngBuilder builder(Endian::Little);
        build(builder, UsbmonRecords(pcap));
        return builder.Bytes();
    };
}

// `says` is a part of the expected message, so a row passes only when the file is refused for the
// intended reason and not for some other damage.
struct GarbageRow {
    const char* name;
    std::function<CaptureBytes(const CaptureBytes&)> make;
    const char* says;
};

void PrintTo(const GarbageRow& row, std::ostream* out) {
    *out << row.name;
}

class PcapngGarbageTest : public ::testing::TestWithParam<GarbageRow> {};

TEST_P(PcapngGarbageTest, IsRefusedWithTheReason) {
    const CaptureBytes bytes = GetParam().make(WrittenCapture());
    bool cutOff = false;
    std::string error;
    // Even the parser that tolerates a cut must return nothing here, since wrong contents are not
    // the same as missing ones.
    EXPECT_FALSE(ParsePcapUpToCut(bytes, cutOff, error));
    EXPECT_THAT(error, HasSubstr(GetParam().says));
}

// Offsets of fields within the first packet block: its length at 52, its interface number at 56
// and its captured length at 68.
constexpr std::size_t kFirstLength = kFirstPacketBlock + 4;
constexpr std::size_t kFirstInterface = kFirstPacketBlock + 8;
constexpr std::size_t kFirstCaptured = kFirstPacketBlock + 20;
constexpr std::size_t kAtTheEnd = std::string::npos;

// Each length row breaks one rule. 102 is not a multiple of four; 8 is, but is below the 12 bytes
// that the type and two lengths take; 0xFFFFFFF0 is also a multiple of four, so its size alone has
// to refuse it. At offset 12 the value 2 fills both 16-bit version fields, giving major version 2
// and minor 0.
const GarbageRow kGarbage[] = {
    {"LengthNotAMultipleOfFour", Spoiled(kFirstLength, 102), "claims 102 bytes"},
    {"LengthShorterThanAnyBlock", Spoiled(kFirstLength, 8), "claims 8 bytes"},
    // Not taken for a cut: no capture has a record that long.
    {"LengthBeyondAnyRecord", Spoiled(kFirstLength, 0xFFFFFFF0), "claims 4294967280 bytes"},
    {"EndLengthDiffers", Spoiled(kAtTheEnd, 4), "does not end with its length"},
    {"PacketOfAnUndescribedInterface", Spoiled(kFirstInterface, 3), "of interface 3"},
    {"CapturedLengthBeyondTheBlock", Spoiled(kFirstCaptured, 0x7FFFFFF0), "claims 2147483632"},
    {"NoByteOrderMagic", Spoiled(8, 0x12345678), "no byte-order magic"},
    {"SectionOfVersionTwo", Spoiled(12, 2), "version 2"},
    {"NoUsbInterface", Built([](PcapngBuilder& b, const auto&) {
         b.Interface(kLinkTypeEthernet).Enhanced(0, CaptureBytes(60, 0xFF));
     }),
     "no USB Linux interface"},
    {"UsbRecordShorterThanItsHeader", Built([](PcapngBuilder& b, const auto&) {
         // 47 bytes is one short of the smaller usbmon header, so the record is too short for
         // either link type.
         b.Interface(kMmapped).Enhanced(0, CaptureBytes(47, 0));
     }),
     "short usbmon record"},
    {"SimplePacketBeforeAnyInterface",
     Built([](PcapngBuilder& b, const auto& records) { b.Simple(records.at(0)); }),
     "of interface 0"},
    {"InterfaceWithoutItsFields",
     Built([](PcapngBuilder& b, const auto&) { b.Other(1, CaptureBytes(4, 0)); }),
     "too short for its type"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, PcapngGarbageTest, ::testing::ValuesIn(kGarbage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcapReader, RecordLengthBeyondAnyRecordIsNotACut) {
    // Big-endian order puts the highest byte of the length first, so changing one byte is enough
    // to raise the length past 1 GiB. The data then ends long before the claimed record does,
    // which would pass for a cut if the reader did not check the length first.
    CaptureBytes bytes = AsClassicPcap(WrittenCapture(), Endian::Big, false, kMmapped);
    bytes[24 + 8] = 0x40;  // big-endian captured length of the first record: over 1 GiB
    bool cutOff = false;
    std::string error;
    EXPECT_FALSE(ParsePcapUpToCut(bytes, cutOff, error));
    EXPECT_THAT(error, HasSubstr("pcap record at offset 24 claims"));
}

}  // namespace
}  // namespace tavelin::capture
