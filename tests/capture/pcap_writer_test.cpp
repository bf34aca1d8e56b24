// SPDX-License-Identifier: Apache-2.0
#include "capture/pcap_writer.h"
#include "capture/pcap_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_file.h"
#include "usb/win_error.h"

namespace tavelin::capture {

using namespace usb;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using tavelin::testing::TestFile;

// An identity read, a one-byte write, a stalled read on another device and a write that
// found the device gone.
std::vector<TransferRecord> SampleTrace() {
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
        {2'500'000,
         "sim:0/bl#2",
         {0x40, 0x80, 0x0000, 0xF0F1, 9},
         {0x00, 0x18, 0x80, 0, 0, 0, 0x80, 0x11, 0},
         false,
         kErrorDeviceNotConnected,
         1000},
    };
}

std::vector<PcapPacket> WriteAndReadBack(const std::vector<TransferRecord>& trace,
                                         const std::string& name) {
    std::string error;
    EXPECT_TRUE(WritePcap(TestFile(name), trace, error)) << error;
    auto packets = ReadPcap(TestFile(name), error);
    EXPECT_TRUE(packets) << error;
    return packets.value_or(std::vector<PcapPacket>{});
}

TEST(PcapWriter, EachTransferIsASubmissionAndACompletion) {
    const auto trace = SampleTrace();
    const auto packets = WriteAndReadBack(trace, "pcap_pairs.pcap");
    ASSERT_EQ(packets.size(), 8u);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const UsbmonHeader& s = packets[2 * i].header;
        const UsbmonHeader& c = packets[2 * i + 1].header;
        SCOPED_TRACE("transfer " + std::to_string(i));
        EXPECT_EQ(s.type, 'S');
        EXPECT_EQ(c.type, 'C');
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.xferType, 2);
        EXPECT_EQ(c.xferType, 2);
        EXPECT_EQ(s.epnum, trace[i].setup.IsDeviceToHost() ? 0x80 : 0x00);
        EXPECT_EQ(c.epnum, s.epnum);
        EXPECT_EQ(s.flagSetup, 0);
        EXPECT_EQ(c.flagSetup, '-');
        EXPECT_EQ(s.setup, trace[i].setup.ToBytes());
        EXPECT_EQ(s.status, -115);
        EXPECT_EQ(s.length, trace[i].setup.wLength);
        EXPECT_EQ(packets[2 * i].payload.size(), s.lenCap);
        EXPECT_EQ(packets[2 * i + 1].payload.size(), c.lenCap);
    }
    EXPECT_NE(packets[0].header.id, packets[2].header.id);
}

TEST(PcapWriter, DataTravelsWithItsDirection) {
    const auto packets = WriteAndReadBack(SampleTrace(), "pcap_data.pcap");
    ASSERT_EQ(packets.size(), 8u);
    // IN: nothing on submission, the received bytes on completion.
    EXPECT_EQ(packets[0].header.flagData, '<');
    EXPECT_THAT(packets[0].payload, IsEmpty());
    EXPECT_EQ(packets[1].header.flagData, 0);
    EXPECT_THAT(packets[1].payload, ElementsAre(0xE0, 0x01, 0x02, 0xC2, 0x12));
    EXPECT_EQ(packets[1].header.length, 5u);
    EXPECT_EQ(packets[1].header.status, 0);
    // OUT: the sent bytes on submission, none on completion.
    EXPECT_EQ(packets[2].header.flagData, 0);
    EXPECT_THAT(packets[2].payload, ElementsAre(0xE7));
    EXPECT_EQ(packets[3].header.flagData, '>');
    EXPECT_THAT(packets[3].payload, IsEmpty());
    EXPECT_EQ(packets[3].header.length, 1u);
}

TEST(PcapWriter, FailuresCompleteWithANegativeErrno) {
    const auto packets = WriteAndReadBack(SampleTrace(), "pcap_fail.pcap");
    ASSERT_EQ(packets.size(), 8u);
    EXPECT_EQ(packets[5].header.status, -32);  // stalled: EPIPE
    EXPECT_THAT(packets[5].payload, IsEmpty());
    EXPECT_EQ(packets[5].header.length, 0u);
    EXPECT_EQ(packets[7].header.status, -19);  // gone: ENODEV
    EXPECT_EQ(packets[7].header.length, 0u);
    EXPECT_EQ(UsbmonStatusFor(kErrorSemTimeout), -110);
    EXPECT_EQ(UsbmonStatusFor(kErrorSuccess), 0);
    EXPECT_LT(UsbmonStatusFor(12345), 0);
}

TEST(PcapWriter, TimestampsFromTheTraceClock) {
    const auto packets = WriteAndReadBack(SampleTrace(), "pcap_time.pcap");
    ASSERT_EQ(packets.size(), 8u);
    EXPECT_EQ(packets[0].header.tsSec, 1);
    EXPECT_EQ(packets[0].header.tsUsec, 250);
    EXPECT_EQ(packets[1].header.tsSec, 1);
    EXPECT_EQ(packets[1].header.tsUsec, 1250);  // issued plus duration
    EXPECT_EQ(packets[4].header.tsSec, 2);
    EXPECT_EQ(packets[5].header.tsUsec, 500);
}

TEST(PcapWriter, AddressesFollowTheDevicePathStably) {
    const auto first = WriteAndReadBack(SampleTrace(), "pcap_addr1.pcap");
    auto reordered = SampleTrace();
    std::swap(reordered[0], reordered[2]);
    const auto second = WriteAndReadBack(reordered, "pcap_addr2.pcap");
    ASSERT_EQ(first.size(), 8u);
    ASSERT_EQ(second.size(), 8u);
    const auto address = [](const PcapPacket& p) {
        return std::pair{p.header.busnum, p.header.devnum};
    };
    EXPECT_EQ(address(first[0]), address(first[3]));  // same path, same numbers
    EXPECT_NE(address(first[0]), address(first[4]));  // another path, others
    EXPECT_EQ(address(first[0]), address(second[4]));
    EXPECT_EQ(address(first[4]), address(second[0]));
    EXPECT_GE(first[0].header.devnum, 1);
    EXPECT_LE(first[0].header.devnum, 127);
}

TEST(PcapWriter, ManyPathsNeverShareAnAddress) {
    std::vector<TransferRecord> trace;
    trace.reserve(100);
    for (int i = 0; i < 100; ++i) {
        trace.push_back({0,
                         "sim:" + std::to_string(i) + "/app#1",
                         {0xC0, 0x81, 0, 0xB500, 5},
                         {},
                         false,
                         kErrorGenFailure,
                         0});
    }
    const auto packets = WriteAndReadBack(trace, "pcap_many.pcap");
    std::set<std::pair<std::uint16_t, std::uint8_t>> seen;
    for (std::size_t i = 0; i < packets.size(); i += 2) {
        seen.insert({packets[i].header.busnum, packets[i].header.devnum});
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(PcapWriter, FileHeaderIsUsbLinuxMmapped) {
    std::string error;
    ASSERT_TRUE(WritePcap(TestFile("pcap_header.pcap"), SampleTrace(), error)) << error;
    std::ifstream in(TestFile("pcap_header.pcap"), std::ios::binary);
    std::array<unsigned char, 24> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    EXPECT_THAT(std::vector<unsigned char>(header.begin(), header.begin() + 8),
                ElementsAre(0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0));
    EXPECT_THAT(std::vector<unsigned char>(header.begin() + 20, header.end()),
                ElementsAre(220, 0, 0, 0));
}

TEST(PcapWriter, EmptyTraceIsAValidEmptyCapture) {
    EXPECT_THAT(WriteAndReadBack({}, "pcap_empty.pcap"), IsEmpty());
}

TEST(PcapReader, RefusesOtherLinkTypesAndTruncatedFiles) {
    std::string error;
    ASSERT_TRUE(WritePcap(TestFile("pcap_good.pcap"), SampleTrace(), error)) << error;
    std::ifstream in(TestFile("pcap_good.pcap"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::string ethernet = bytes;
    ethernet[20] = 1;
    std::ofstream(TestFile("pcap_ethernet.pcap"), std::ios::binary) << ethernet;
    EXPECT_FALSE(ReadPcap(TestFile("pcap_ethernet.pcap"), error));
    EXPECT_EQ(error, "pcap link type 1 is not USB Linux (189) or USB Linux mmapped (220)");

    std::ofstream(TestFile("pcap_cut.pcap"), std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    EXPECT_FALSE(ReadPcap(TestFile("pcap_cut.pcap"), error));
    EXPECT_THAT(error, ::testing::HasSubstr("truncated"));

    EXPECT_FALSE(ReadPcap(TestFile("pcap_missing.pcap"), error));
    EXPECT_THAT(error, ::testing::HasSubstr("does not exist"));
}

TEST(PcapReader, UpToCutKeepsTheWholeRecordsBeforeACutOne) {
    std::string error;
    ASSERT_TRUE(WritePcap(TestFile("pcap_whole.pcap"), SampleTrace(), error)) << error;
    std::ifstream in(TestFile("pcap_whole.pcap"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto whole = ParsePcap(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
    ASSERT_TRUE(whole) << error;

    bool cutOff = true;
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(ParsePcapUpToCut(span, cutOff, error));
    EXPECT_FALSE(cutOff);
    for (const std::size_t chop : {std::size_t{1}, std::size_t{70}}) {
        const auto cut = ParsePcapUpToCut(span.first(span.size() - chop), cutOff, error);
        ASSERT_TRUE(cut) << error;
        EXPECT_TRUE(cutOff);
        EXPECT_EQ(cut->size(), whole->size() - 1) << "chopped " << chop;
    }
    // A record too short for a usbmon header is not a cut, it is not such a capture.
    std::string bad = bytes;
    bad[24 + 8] = 10;
    EXPECT_FALSE(ParsePcapUpToCut(
        std::span(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()), cutOff, error));
}

TEST(PcapStream, EveryAppendedTransferIsReadableBeforeTheFileIsClosed) {
    const auto file = TestFile("pcap_stream.pcap");
    std::filesystem::remove(file);
    const std::vector<TransferRecord> trace = SampleTrace();
    std::string error;
    PcapStream stream;
    ASSERT_TRUE(stream.Create(file, error)) << error;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        ASSERT_TRUE(stream.Append(trace[i]));
        // What a killed process would leave behind.
        const auto packets = ReadPcap(file, error);
        ASSERT_TRUE(packets) << error;
        EXPECT_EQ(packets->size(), 2 * (i + 1));
    }
    ASSERT_TRUE(stream.Close(error)) << error;

    const auto whole = TestFile("pcap_stream_whole.pcap");
    ASSERT_TRUE(WritePcap(whole, trace, error)) << error;
    std::ifstream a(file, std::ios::binary), b(whole, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST(PcapStream, NeverOpensAnExistingNameOrALinkPlantedThere) {
    const auto existing = TestFile("pcap_stream_existing.pcap");
    std::ofstream(existing) << "keep";
    const auto link = TestFile("pcap_stream_link.pcap");
    std::filesystem::remove(link);
    std::vector<std::filesystem::path> planted{existing};
    std::error_code noLinks;  // Wine, and Windows without the privilege, make no links
    std::filesystem::create_symlink(TestFile("pcap_stream_target.pcap"), link, noLinks);
    if (!noLinks) planted.push_back(link);
    for (const auto& path : planted) {
        PcapStream stream;
        std::string error;
        EXPECT_FALSE(stream.Create(path, error));
        EXPECT_THAT(error, ::testing::HasSubstr("cannot create"));
    }
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_FALSE(std::filesystem::exists(TestFile("pcap_stream_target.pcap")));
}

TEST(PcapWriter, UnwritablePathIsReported) {
    std::string error;
    EXPECT_FALSE(WritePcap(TestFile("no_such_dir") / "x.pcap", SampleTrace(), error));
    EXPECT_THAT(error, ::testing::HasSubstr("cannot open"));
}

std::string RunCommand(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return output;
    std::array<char, 256> chunk{};
    while (fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) output += chunk.data();
    return output;
}

// Wireshark's own dissector must read our setup fields as we wrote them.
TEST(PcapWriter, TsharkDissectsTheSetupFields) {
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark not installed";
    std::string error;
    const auto file = TestFile("pcap_tshark.pcap");
    ASSERT_TRUE(WritePcap(file, SampleTrace(), error)) << error;
    const std::string output =
        RunCommand("tshark -r '" + file.string() +
                   "' -T fields -e usb.bmRequestType -e usb.setup.bRequest -e usb.setup.wValue"
                   " -e usb.setup.wIndex -e usb.setup.wLength 2>/dev/null");
    std::vector<std::string> setups;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of('\t') != std::string::npos) setups.push_back(line);
    }
    EXPECT_THAT(setups,
                ElementsAreArray({"0xc0\t129\t0x0000\t46336\t5", "0x40\t128\t0x0000\t1542\t1",
                                  "0xc0\t129\t0x0001\t2\t1", "0x40\t128\t0x0000\t61681\t9"}));
}

}  // namespace
}  // namespace tavelin::capture
