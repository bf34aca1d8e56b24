// SPDX-License-Identifier: Apache-2.0
#include "capture/kept_transfers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"

namespace tavelin::capture {

using namespace usb;

namespace {

namespace fs = std::filesystem;

// A write of `size` bytes whose first byte numbers it.
TransferRecord Numbered(std::uint64_t number, std::size_t size = 128) {
    // `size` must be at least 1, because the first data byte is written without a check.
    TransferRecord record;
    // Ten microseconds per number keeps the full number recoverable from the time, which the data
    // byte cannot do past 255.
    record.timeUs = number * 10;
    record.devicePath = "sim:0/bl#2";
    record.setup = SetupPacket{0x40, 0x80, 0, 0xF000, static_cast<std::uint16_t>(size)};
    record.data.assign(size, 0);
    // The cast keeps the low eight bits: 49 stays 49, but 999 becomes 231. Tests that count beyond
    // 255 therefore compare `timeUs`.
    record.data[0] = static_cast<std::uint8_t>(number);
    record.ok = true;
    return record;
}

TEST(KeptTransfers, KeepsEveryTransferWithinTheBudget) {
    // The budget equals the cost of exactly 100 records, so this also checks that the limit is
    // inclusive.
    KeptTransfers kept(100 * KeptTransfers::Cost(Numbered(0)));
    for (std::uint64_t i = 0; i < 100; ++i) kept.Add(Numbered(i));
    EXPECT_EQ(kept.LeftOut(), 0u);
    EXPECT_EQ(kept.Start().size() + kept.End().size(), 100u);
}

// With room for 100 of 1000 records, half the budget holds numbers 0 to 49 and the other half 950
// to 999, which leaves 900 counted as left out.
TEST(KeptTransfers, BeyondTheBudgetKeepsTheStartAndTheEndAndCountsTheRest) {
    const std::size_t cost = KeptTransfers::Cost(Numbered(0));
    KeptTransfers kept(100 * cost);
    for (std::uint64_t i = 0; i < 1000; ++i) kept.Add(Numbered(i));
    ASSERT_EQ(kept.Start().size(), 50u);
    ASSERT_EQ(kept.End().size(), 50u);
    EXPECT_EQ(kept.Start().front().data[0], 0);  // the run's entry
    EXPECT_EQ(kept.Start().back().data[0], 49);
    EXPECT_EQ(kept.End().front().timeUs, 950u * 10);
    EXPECT_EQ(kept.End().back().timeUs, 999u * 10);  // where a failure shows
    EXPECT_EQ(kept.LeftOut(), 900u);
    EXPECT_EQ(kept.LeftOutBytes(), 900u * cost);
    EXPECT_LE(kept.Bytes(), 100 * cost);
    kept.Clear();
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(kept.LeftOut(), 0u);
}

TEST(KeptTransfers, TheSavedCaptureSaysWhatWasLeftOutAndStaysReadable) {
    const std::size_t cost = KeptTransfers::Cost(Numbered(0));
    KeptTransfers kept(10 * cost);
    for (std::uint64_t i = 0; i < 30; ++i) kept.Add(Numbered(i));
    const fs::path file = fs::path(::testing::TempDir()) / "kept_transfers.pcap";
    std::string error;
    ASSERT_TRUE(WritePcap(file, kept, error)) << error;
    const auto packets = ReadPcap(file, error);
    ASSERT_TRUE(packets) << error;
    // Each transfer is saved as two packets. Five from the start give indices 0 to 9, the note
    // takes index 10, and five from the end give 11 to 20.
    ASSERT_EQ(packets->size(), 2 * 5 + 1 + 2 * 5);
    const PcapPacket& note = (*packets)[10];
    EXPECT_EQ(note.header.type, 'E');
    EXPECT_EQ(note.header.busnum, 0);
    EXPECT_EQ(std::string(note.payload.begin(), note.payload.end()), LeftOutNote(20, 20 * cost));
    EXPECT_THAT(LeftOutNote(20, 20 * cost), ::testing::HasSubstr("20 transfers"));
    EXPECT_EQ((*packets)[9].header.type, 'C');
    // Of 30 records the last five are 25 to 29, so the first packet after the note carries the
    // data of write 25.
    EXPECT_EQ((*packets)[11].payload.at(0), 25) << "the end starts after the gap";
}

TEST(KeptTransfers, WithNothingLeftOutTheCaptureHasNoNote) {
    KeptTransfers kept(std::size_t{1024} * 1024);
    for (std::uint64_t i = 0; i < 3; ++i) kept.Add(Numbered(i));
    // A file name of its own keeps this test from overwriting the other test's capture when both
    // run at once.
    const fs::path file = fs::path(::testing::TempDir()) / "kept_transfers_whole.pcap";
    std::string error;
    ASSERT_TRUE(WritePcap(file, kept, error)) << error;
    const auto packets = ReadPcap(file, error);
    ASSERT_TRUE(packets) << error;
    ASSERT_EQ(packets->size(), 6u);
    for (const PcapPacket& packet : *packets) EXPECT_NE(packet.header.type, 'E');
}

}  // namespace
}  // namespace tavelin::capture
