// SPDX-License-Identifier: Apache-2.0
// explain holds neither the packets nor the transfers of a capture. The transfer matcher hands
// each transfer on in submission order as soon as it can, so it holds only those still open;
// the story keeps no more flash than the run under way programmed. A table of packet orders for
// the matcher, then long captures of many updates whose held state must not grow with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/capture_story.h"
#include "capture/capture_transfers.h"
#include "capture/pcap_reader.h"
#include "capture/programmed_flash.h"
#include "capture/usbmon_packet.h"
#include "isp/isp_protocol.h"
#include "usb/register_protocol.h"

namespace tavelin::capture {
namespace {

// A register read submitted or completed; `reg` tells the transfers apart.
struct Event {
    char type;  // 'S' or 'C'
    std::uint8_t devnum;
    std::uint64_t id;
    std::uint32_t reg = 0;  // of a submission
};

PcapPacket Packet(const Event& e) {
    PcapPacket p;
    p.header.id = e.id;
    p.header.type = e.type;
    p.header.xferType = 2;
    p.header.epnum = 0x80;
    p.header.devnum = e.devnum;
    p.header.busnum = 1;
    if (e.type == 'S') {
        p.header.setup = {usb::kRequestTypeRead,
                          usb::kRequestRead,
                          static_cast<std::uint8_t>(e.reg >> 16),
                          static_cast<std::uint8_t>(e.reg >> 24),
                          static_cast<std::uint8_t>(e.reg),
                          static_cast<std::uint8_t>(e.reg >> 8),
                          1,
                          0};
    } else {
        p.header.flagSetup = '-';
        p.payload = {0x01};
    }
    return p;
}

// "0x0600 done" or "0x0600 open".
std::string Text(const RegisterTransfer& t) {
    return HexText(t.reg, 4) + (t.completed ? " done" : " open");
}

struct MatcherRow {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> transfers;  // as handed on, in order
    std::size_t handedOnBeforeTheEnd;    // of them
};

void PrintTo(const MatcherRow& row, std::ostream* out) {
    *out << row.name;
}

const MatcherRow kMatcherRows[] = {
    {"CompletionsOutOfOrderComeOutInSubmissionOrder",
     {{'S', 1, 1, 0x0600}, {'S', 2, 2, 0x0601}, {'C', 2, 2}, {'C', 1, 1}},
     {"0x0600 done", "0x0601 done"},
     2},
    {"ALaterTransferWaitsForAnOpenOne",
     {{'S', 1, 1, 0x0600}, {'S', 2, 2, 0x0601}, {'C', 2, 2}},
     {"0x0600 open", "0x0601 done"},
     0},
    {"AReusedUrbIdLeavesTheFirstOpen",
     {{'S', 1, 7, 0x0600}, {'S', 1, 7, 0x0601}, {'C', 1, 7}},
     {"0x0600 open", "0x0601 done"},
     2},
    {"TheSameUrbIdOnAnotherDeviceIsAnotherTransfer",
     {{'S', 1, 7, 0x0600}, {'S', 2, 7, 0x0601}, {'C', 2, 7}, {'C', 1, 7}},
     {"0x0600 done", "0x0601 done"},
     2},
    {"ACompletionWithoutItsSubmissionIsLeftOut",
     {{'C', 1, 9}, {'S', 1, 1, 0x0600}, {'C', 1, 1}, {'C', 1, 1}},
     {"0x0600 done"},
     1},
    {"TheLastOneUnansweredComesOutAtTheEnd",
     {{'S', 1, 1, 0x0600}, {'C', 1, 1}, {'S', 1, 2, 0x0601}},
     {"0x0600 done", "0x0601 open"},
     1},
};

class TransferMatcherTest : public ::testing::TestWithParam<MatcherRow> {};

TEST_P(TransferMatcherTest, HandsEachTransferOnOnceItAndThoseBeforeItAreComplete) {
    std::vector<std::string> transfers;
    TransferMatcher matcher([&transfers](RegisterTransfer&& t) { transfers.push_back(Text(t)); });
    for (const Event& e : GetParam().events) matcher.Add(Packet(e));
    EXPECT_EQ(transfers.size(), GetParam().handedOnBeforeTheEnd);
    matcher.Finish();
    EXPECT_EQ(transfers, GetParam().transfers);
}

INSTANTIATE_TEST_SUITE_P(Orders, TransferMatcherTest, ::testing::ValuesIn(kMatcherRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A completion usbmon lost holds up no more than kMostWaiting transfers behind it; one that
// comes after it was given up is left out.
TEST(TransferMatcher, GivesUpOnALostCompletion) {
    std::vector<std::string> transfers;
    TransferMatcher matcher([&transfers](RegisterTransfer&& t) { transfers.push_back(Text(t)); });
    matcher.Add(Packet({'S', 1, 1, 0x0600}));
    const std::size_t later = TransferMatcher::kMostWaiting + 10;
    for (std::uint64_t id = 2; id < 2 + later; ++id) {
        matcher.Add(Packet({'S', 2, id, 0x0601}));
        matcher.Add(Packet({'C', 2, id}));
    }
    matcher.Add(Packet({'C', 1, 1}));
    EXPECT_EQ(transfers.size(), 1 + later);
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(transfers.front(), "0x0600 open");
    EXPECT_LE(matcher.MostWaiting(), TransferMatcher::kMostWaiting + 1);
    matcher.Finish();
    EXPECT_EQ(transfers.size(), 1 + later);
}

TEST(ProgrammedFlash, ComparesWhatWasWrittenAcrossPages) {
    ProgrammedFlash flash;
    std::vector<std::uint8_t> block(200);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    constexpr std::uint32_t kAt = 4000;  // the block runs into the next page
    flash.Write(kAt, block);
    flash.Write(kAt + 150, std::vector<std::uint8_t>{0xAA});  // the latest write counts

    std::vector<std::uint8_t> read = block;
    read[150] = 0xAA;
    EXPECT_EQ(flash.FirstDifference(kAt, read), std::nullopt);
    read[120] = 0x00;  // 4120, past the first page
    EXPECT_EQ(flash.FirstDifference(kAt, read), kAt + 120);
    EXPECT_EQ(flash.At(kAt + 120), 121);
    // Where nothing was written nothing differs.
    EXPECT_EQ(flash.FirstDifference(kAt + 200, std::vector<std::uint8_t>(64, 0x55)), std::nullopt);
    EXPECT_GT(flash.HeldBytes(), 0u);
    flash.Clear();
    EXPECT_EQ(flash.HeldBytes(), 0u);
    EXPECT_EQ(flash.FirstDifference(kAt, read), std::nullopt);
}

using Packets = std::vector<PcapPacket>;

Packets UpdateCompleted() {
    std::ifstream in(
        std::filesystem::path(TAVELIN_TEST_SOURCES) / "fuzz/corpus/explain/update_completed.pcap",
        std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    bool cutOff = false;
    std::string error;
    const auto packets = ParsePcapUpToCut(bytes, cutOff, error);
    EXPECT_TRUE(packets) << error;
    return packets.value_or(Packets{});
}

// The update without its exit: a run that never ends but in the next one's entry.
Packets WithoutTheExit(Packets packets) {
    const auto exit = std::find_if(packets.begin(), packets.end(), [](const PcapPacket& p) {
        const auto& s = p.header.setup;
        const auto reg = static_cast<std::uint32_t>((s[2] | (s[3] << 8)) << 16 | s[4] | s[5] << 8);
        return p.header.type == 'S' && s[0] == usb::kRequestTypeWrite &&
               reg == isp::kRegBootSelect && !p.payload.empty() && p.payload[0] != 0xE0;
    });
    EXPECT_NE(exit, packets.end());
    packets.erase(exit, packets.end());
    return packets;
}

// `copies` of one update, each an hour after the one before, on the bus `bus` gives it, with
// the new device numbers a replug gives.
template <typename Bus>
Packets Repeated(const Packets& update, int copies, Bus bus) {
    constexpr std::int64_t kHourS = 3600;
    constexpr int kDevicesEach = 4;
    Packets packets;
    for (int copy = 0; copy < copies; ++copy)
        for (PcapPacket p : update) {
            p.header.busnum = bus(copy);
            p.header.devnum = static_cast<std::uint8_t>(p.header.devnum + kDevicesEach * copy);
            p.header.tsSec += copy * kHourS;
            packets.push_back(std::move(p));
        }
    return packets;
}

struct Held {
    std::size_t runs = 0;
    std::size_t waiting = 0;
    std::size_t programmed = 0;
};

Held Tell(const Packets& packets) {
    StoryTeller teller;
    TransferMatcher matcher([&teller](RegisterTransfer&& t) { teller.Add(t); });
    for (const PcapPacket& p : packets) matcher.Add(p);
    matcher.Finish();
    const std::size_t programmed = teller.MostProgrammedBytes();
    return {teller.Finish(false).runs.size(), matcher.MostWaiting(), programmed};
}

struct LongCaptureRow {
    const char* name;
    Packets (*update)();
    std::uint16_t (*bus)(int copy);
};

void PrintTo(const LongCaptureRow& row, std::ostream* out) {
    *out << row.name;
}

const LongCaptureRow kLongCaptures[] = {
    // Each run's flash goes when its exit went out whole.
    {"UpdatesOnOneBus", UpdateCompleted, [](int) -> std::uint16_t { return 1; }},
    {"UpdatesEachOnItsOwnBus", UpdateCompleted,
     [](int copy) { return static_cast<std::uint16_t>(copy + 1); }},
    // An update without its exit ends when the next one on its bus starts.
    {"UpdatesWithoutTheirExitsOnOneBus", [] { return WithoutTheExit(UpdateCompleted()); },
     [](int) -> std::uint16_t { return 1; }},
};

class LongCaptureTest : public ::testing::TestWithParam<LongCaptureRow> {};

TEST_P(LongCaptureTest, HoldsNoMoreThanForOneUpdate) {
    constexpr int kCopies = 20;
    const Packets update = GetParam().update();
    const Held one = Tell(Repeated(update, 1, GetParam().bus));
    const Held many = Tell(Repeated(update, kCopies, GetParam().bus));
    ASSERT_EQ(one.runs, 1u);
    ASSERT_EQ(many.runs, std::size_t{kCopies});
    EXPECT_GT(one.programmed, 0u);
    EXPECT_EQ(many.programmed, one.programmed);
    EXPECT_EQ(many.waiting, one.waiting);
}

INSTANTIATE_TEST_SUITE_P(Captures, LongCaptureTest, ::testing::ValuesIn(kLongCaptures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin::capture
