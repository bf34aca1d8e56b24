// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <numeric>

#include "support/fake_usb_platform.h"
#include "usb/interface_classes.h"
#include "usb/orv_win_usb_ctrl.h"

namespace tavelin {
namespace {

using testing::FakeUsbPlatform;

// A controller opened on a scripted device whose transfers fail from the nth one on.
class RegisterTransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeUsbPlatform::Device device;
        device.interfaceClass = usb::AppInterfaceClass;
        device.path = "dev";
        device.handler = [this](const usb::SetupPacket& setup, std::span<std::uint8_t> data) {
            if (++m_count >= failFrom) return false;
            if (setup.IsDeviceToHost())
                std::iota(data.begin(), data.end(), static_cast<std::uint8_t>(m_count * 16));
            return true;
        };
        platform.devices.push_back(device);
        ctrl.OpenDevice("dev");
    }
    void TearDown() override { ctrl.CloseDevice(); }

    int failFrom = 1'000'000;
    FakeUsbPlatform platform;
    NullDiagSink debug;
    OrvWinUsbCtrl ctrl{platform, debug};

  private:
    int m_count = 0;
};

TEST_F(RegisterTransferTest, FramesReadsAndWritesWithTheAddressHalvesInValueAndIndex) {
    struct Row {
        const char* name;
        bool read;
        std::uint32_t address;
        std::int32_t length;
        usb::SetupPacket expected;
    };
    const Row rows[] = {
        {"identity read", true, 0xB500, 5, {0xC0, 0x81, 0x0000, 0xB500, 5}},
        {"one-byte write", false, 0x0606, 1, {0x40, 0x80, 0x0000, 0x0606, 1}},
        {"high half in wValue", true, 0x00010002, 1, {0xC0, 0x81, 0x0001, 0x0002, 1}},
        {"block write", false, 0xF000, 128, {0x40, 0x80, 0x0000, 0xF000, 128}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform.transfers.clear();
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(row.length), 0x5A);
        const int result = row.read ? ctrl.ReadRegs(row.address, buffer.data(), row.length)
                                    : ctrl.WriteRegs(row.address, buffer.data(), row.length);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(platform.transfers.size(), 1u);
        EXPECT_EQ(platform.transfers[0].setup, row.expected);
        if (!row.read) {
            EXPECT_EQ(platform.transfers[0].data, buffer);
        }
    }
}

TEST_F(RegisterTransferTest, LongBlockGoesOutIn4096ByteChunksToTheSameAddress) {
    std::vector<std::uint8_t> data(4097);
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    EXPECT_EQ(ctrl.WriteRegs(0x0001F000, data.data(), 4097), 1);
    ASSERT_EQ(platform.transfers.size(), 2u);
    EXPECT_EQ(platform.transfers[0].setup, (usb::SetupPacket{0x40, 0x80, 0x0001, 0xF000, 4096}));
    EXPECT_EQ(platform.transfers[1].setup, (usb::SetupPacket{0x40, 0x80, 0x0001, 0xF000, 1}));
    // The second chunk comes from host offset 4096.
    EXPECT_EQ(platform.transfers[1].data, std::vector<std::uint8_t>{data[4096]});

    std::vector<std::uint8_t> read(4097, 0);
    EXPECT_EQ(ctrl.ReadRegs(0xF000, read.data(), 4097), 1);
    EXPECT_EQ(read[4096], 4 * 16);  // the read's second transfer (fourth overall) lands at 4096
}

TEST_F(RegisterTransferTest, FailedChunkStopsTheOperation) {
    failFrom = 1;
    std::vector<std::uint8_t> data(std::size_t{3} * 4096);
    EXPECT_EQ(ctrl.WriteRegs(0xF000, data.data(), static_cast<std::int32_t>(data.size())), 0);
    EXPECT_EQ(platform.transfers.size(), 1u);
}

TEST_F(RegisterTransferTest, FailureAfterAFirstGoodChunkStillFails) {
    failFrom = 2;
    std::vector<std::uint8_t> data(8192);
    EXPECT_EQ(ctrl.ReadRegs(0xF000, data.data(), 8192), 0);
    EXPECT_EQ(platform.transfers.size(), 2u);
}

TEST_F(RegisterTransferTest, ZeroLengthTransfersNothing) {
    std::uint8_t byte = 0;
    EXPECT_EQ(ctrl.WriteRegs(0x0606, &byte, 0), 0);
    EXPECT_EQ(ctrl.ReadRegs(0x0606, &byte, -1), 0);
    EXPECT_TRUE(platform.transfers.empty());
}

// A transfer the platform reports as successful but short: a read is a failure (the rest
// of the buffer holds no register contents), a write still counts as complete.
TEST_F(RegisterTransferTest, ShortSuccessfulReadFailsButShortWriteCounts) {
    struct Row {
        const char* name;
        bool read;
        std::int32_t length;
        std::uint32_t reported;
        int expected;
    };
    const Row rows[] = {
        {"read, all bytes", true, 5, 5, 1},   {"read, one short", true, 5, 4, 0},
        {"read, nothing", true, 128, 0, 0},   {"write, one of nine", false, 9, 1, 1},
        {"write, nothing", false, 128, 0, 1}, {"long read, short second chunk", true, 4097, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool chunked = row.length > 4096;
        platform.devices[0].reportedLength = [&](const usb::SetupPacket& setup) {
            // Only the last chunk of a long block comes back short.
            return chunked && setup.wLength == 4096 ? std::nullopt
                                                    : std::optional<std::uint32_t>(row.reported);
        };
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(row.length));
        const int result = row.read ? ctrl.ReadRegs(0xF000, buffer.data(), row.length)
                                    : ctrl.WriteRegs(0xF000, buffer.data(), row.length);
        EXPECT_EQ(result, row.expected);
    }
}

}  // namespace
}  // namespace tavelin
