// SPDX-License-Identifier: Apache-2.0
// Scans, bootloader entry, the target check and image loading against the simulator.

#include "isp/usb_isp_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <vector>

#include "isp/sim_rig.h"
#include "support/sparse_file.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;
using sim::DeviceConfig;
using sim::FaultRule;
using wire::WireChecker;

// Marker and product go in as the first and fourth identity bytes, the two values the scan tests
// vary. The other three bytes stay fixed, so a controller is kept or dropped only because of this
// pair.
DeviceConfig AppController(std::uint8_t marker, std::uint8_t product) {
    DeviceConfig config;
    config.identity = Identity(marker, 0x01, 0x02, product, 0x12);
    return config;
}

DeviceConfig BootloaderController() {
    DeviceConfig config;
    config.mode = ControllerMode::Bootloader;
    return config;
}

TEST(ScanDevice, KeepsSupportedControllersWithTheirPaths) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> controllers;  // marker, product
        // Indices follow the order of AddController, so {0, 2} means the first and third
        // controllers stay and the one between them is dropped.
        std::vector<std::size_t> kept;                                   // bus indices
    };
    // Marker and product must both fit: {0xE1, 0xC2} is dropped although 0xC2 is kept beside
    // marker 0xE0. The row with two unsupported neighbours would catch a filter that removes an
    // entry in place and then steps over the one that moved up.
    const Row rows[] = {
        {"unsupported in the middle", {{0xE0, 0xC2}, {0xE0, 0x41}, {0xE0, 0x01}}, {0, 2}},
        {"two unsupported neighbours",
         {{0xE0, 0xC2}, {0xE0, 0x41}, {0xE0, 0x42}, {0xE0, 0x40}},
         {0, 3}},
        {"bad marker, supported product", {{0xE1, 0xC2}, {0xE0, 0xC7}}, {1}},
        {"all supported codes",
         {{0xE0, 0x01},
          {0xE0, 0x40},
          {0xE0, 0xC2},
          {0xE0, 0xC3},
          {0xE0, 0xC4},
          {0xE0, 0xC5},
          {0xE0, 0xC6},
          {0xE0, 0xC7}},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"unsupported at the end", {{0xE0, 0xC3}, {0xE0, 0x00}, {0xE0, 0xFF}}, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimRig rig;
        for (const auto& [marker, product] : row.controllers)
            rig.bus.AddController(AppController(marker, product));
        auto ctrl = rig.NewCtrl();
        std::vector<std::pair<std::uint8_t, std::uint8_t>> reported;
        // Set before ScanDevice, because the reports arrive while the scan runs.
        ctrl->m_onUnsupported = [&](const IdentityBlock& block) {
            reported.emplace_back(block.bytes[0], block.ProductCode());
        };

        EXPECT_EQ(ctrl->ScanDevice(), static_cast<int>(row.kept.size()));
        EXPECT_EQ(ctrl->m_nDeviceCount, static_cast<int>(row.kept.size()));
        std::vector<std::string> paths;
        std::vector<std::uint8_t> products;
        for (std::size_t index : row.kept) {
            paths.push_back(rig.bus.DevicePath(index));
            products.push_back(row.controllers[index].second);
        }
        EXPECT_EQ(ctrl->m_DevicePaths, paths);
        // Every controller left out is reported once, in bus order.
        std::vector<std::pair<std::uint8_t, std::uint8_t>> leftOut;
        for (std::size_t index = 0; index < row.controllers.size(); ++index)
            if (std::find(row.kept.begin(), row.kept.end(), index) == row.kept.end())
                leftOut.push_back(row.controllers[index]);
        EXPECT_EQ(reported, leftOut);
        // Must stop the row on a mismatch, since the loop below indexes m_IdentityBlocks by the
        // expected count and would read past a shorter list.
        ASSERT_EQ(ctrl->m_IdentityBlocks.size(), row.kept.size());
        for (std::size_t i = 0; i < row.kept.size(); ++i)
            EXPECT_EQ(ctrl->m_IdentityBlocks[i].ProductCode(), products[i]) << "entry " << i;
    }
}

TEST(ScanDevice, NoDeviceSetMeansNoDevices) {
    SimRig rig;
    rig.bus.AddController(AppController(0xE0, 0xC2));
    auto ctrl = rig.NewCtrl();
    ASSERT_EQ(ctrl->ScanDevice(), 1);
    // The second scan uses the same object, so the count of 1 left by the first scan has to be
    // reset to 0 rather than kept.
    rig.bus.SetDeviceSetUnavailable(true);
    EXPECT_EQ(ctrl->ScanDevice(), 0);
    EXPECT_EQ(ctrl->m_nDeviceCount, 0);
}

// The controller is on the bus but in bootloader mode, so ScanDevice must not list it;
// ReScanBLDevice is the call that finds such devices.
TEST(ScanDevice, IgnoresBootloaderDevices) {
    SimRig rig;
    rig.bus.AddController(BootloaderController());
    auto ctrl = rig.NewCtrl();
    EXPECT_EQ(ctrl->ScanDevice(), 0);
}

// The application controller takes bus index 0, so the expected paths are those of indices 1 and
// 2. It also shows that the two kinds of scan do not mix their results.
TEST(ReScanBLDevice, ListsEveryBootloaderDeviceUnfiltered) {
    SimRig rig;
    rig.bus.AddController(AppController(0xE0, 0xC2));
    rig.bus.AddController(BootloaderController());
    rig.bus.AddController(BootloaderController());
    auto ctrl = rig.NewCtrl();
    EXPECT_EQ(ctrl->ReScanBLDevice(), 2);
    EXPECT_EQ(ctrl->m_DevicePaths,
              (std::vector<std::string>{rig.bus.DevicePath(1), rig.bus.DevicePath(2)}));
    // The checker derives the device paths from the recorded transfers, independently of what the
    // controller object stored. Finish returns an empty string when it has no complaint.
    WireChecker wire(rig.Transfers());
    EXPECT_EQ(wire.ReScanBLDevice(), ctrl->m_DevicePaths);
    EXPECT_EQ(wire.Finish(), "");
    EXPECT_EQ(rig.trace.Text(), "");
}

TEST(ReScanBLDevice, GivesUpAfterTenScansWithOneText) {
    SimRig rig;
    rig.bus.AddController(AppController(0xE0, 0xC2));
    auto ctrl = rig.NewCtrl();
    std::vector<std::uint64_t> scanTimes;
    // The hook runs each time a device set is opened, which happens once per scan, so the vector
    // gets one time stamp per attempt.
    rig.hooked.onOpenDeviceSet = [&](const usb::Guid&) { scanTimes.push_back(rig.clock.PeekUs()); };
    const std::uint64_t start = rig.clock.PeekUs();

    EXPECT_EQ(ctrl->ReScanBLDevice(), 0);
    // Guards front() and back() below, which are undefined on an empty vector.
    ASSERT_EQ(scanTimes.size(), 10u);
    // 512 ms before the first scan, then no pause: only clock readings lie between them.
    constexpr std::uint64_t kClockReadings = 100;
    // The first scan may not start before 512,000 us and the last not after 512,100 us, so all ten
    // lie within a window of 100 us. A pause of even 1 ms between two scans would break the upper
    // limit.
    EXPECT_GE(scanTimes.front() - start, 512'000u);
    EXPECT_LE(scanTimes.back() - start, 512'000u + kClockReadings);
    // Compares the list of trace calls, not the joined text, so a message sent once per failed
    // scan would show up as ten entries.
    EXPECT_EQ(rig.trace.Calls(),
              std::vector<std::string>{"ReScanBLDevice=>Retry Connect to BL FAIL \n"});
}

TEST(ReScanBLDevice, StopsAtTheScanThatFindsTheDevice) {
    SimRig rig;
    auto& late = rig.bus.AddController(BootloaderController());
    // Unplugged before the first scan, so the early attempts find an empty bus.
    late.Unplug();
    auto ctrl = rig.NewCtrl();
    int scans = 0;
    // The hook fires as the set is opened, before its devices are enumerated. Powering on at the
    // third opening therefore makes the device visible to that same scan.
    rig.hooked.onOpenDeviceSet = [&](const usb::Guid&) {
        if (++scans == 3) late.PowerOn();
    };

    EXPECT_EQ(ctrl->ReScanBLDevice(), 1);
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(ctrl->m_nDeviceCount, 1);
    EXPECT_EQ(rig.trace.Text(), "");
}

// Gives a test one application controller that is already scanned and opened. The register value
// has to be in the config before AddController, and the scan must come before OpenDevice because
// it fills m_DevicePaths.
struct EntryRig : SimRig {
    explicit EntryRig(std::optional<std::uint8_t> modeStatus = std::nullopt) {
        DeviceConfig config = AppController(0xE0, 0xC2);
        if (modeStatus) config.registers.application[0x0606] = *modeStatus;
        controller = &bus.AddController(config);
        ctrl = NewCtrl();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // scan is only recorded here.
        EXPECT_EQ(ctrl->ScanDevice(), 1);
        ctrl->OpenDevice(ctrl->m_DevicePaths[0]);
        // Drops the transfers of the scan and the open, so the wire checks see only what the test
        // itself calls.
        bus.Trace().Clear();
    }
    // Also runs after a test that closed the device itself, so CloseDevice has to accept a second
    // call.
    ~EntryRig() { ctrl->CloseDevice(); }

    sim::SimController* controller = nullptr;
    std::unique_ptr<UsbISPCtrl> ctrl;
};

// Builds the nine expected writes in their order; only the value for 0x0606 differs between tests.
// The failing argument is a zero-based position, with -1 for none: 3 marks the write to 0x0605. A
// failed write stays in the list with ok set to false, because it was still sent.
std::vector<RegWriteSeen> EnterWrites(std::uint8_t reg0606, int failing = -1) {
    std::vector<RegWriteSeen> writes = {
        {0x0201, 0xE0, true}, {0x0600, 0x48, true}, {0x0606, reg0606, true},
        {0x0605, 0xE0, true}, {0x0604, 0x00, true}, {0x0603, 0x0C, true},
        {0x0602, 0x00, true}, {0x0601, 0x03, true}, {0x0600, 0x03, true}};
    if (failing >= 0) writes[static_cast<std::size_t>(failing)].ok = false;
    return writes;
}

TEST(EnterBLCode, SendsTheWatchdogResetAndTheControllerComesBackInItsBootloader) {
    EntryRig rig;
    // 0x06 ORed with 0xE1 gives 0xE7, the value expected in the third write.
    rig.controller->PokeRegister(0x0606, 0x06);

    EXPECT_EQ(rig.ctrl->EnterBLCode(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::EnterBLCode, 0), "");
    EXPECT_EQ(ControlRegisterWrites(rig.Transfers()), EnterWrites(0xE7));
    EXPECT_EQ(rig.trace.Text(), "EnterBLCode=> Done \n");
    EXPECT_TRUE(rig.controller->Violations().empty());

    // The handle is closed before the controller restarts. ReScanBLDevice waits only 512 ms by
    // itself, so 7000 ms pass on the rig's clock first to let the controller return.
    rig.ctrl->CloseDevice();
    rig.clock.SleepMs(7000);
    EXPECT_EQ(rig.ctrl->ReScanBLDevice(), 1);
    EXPECT_EQ(rig.controller->Mode(), ControllerMode::Bootloader);
}

// The third write carries what 0x0606 read with 0xE1 ORed in; bits the OR does not set
// must come back as they were read.
TEST(EnterBLCode, WritesTheModeRegisterBackWithTheResetBits) {
    // A constant 0xE7 would pass the first row alone. In the second, bit 0x10 is set in the value
    // read and must survive: 0x16 | 0xE1 = 0xF7.
    const std::pair<std::uint8_t, std::uint8_t> rows[] = {
        {0x06, 0xE7}, {0x16, 0xF7}, {0x00, 0xE1}, {0x1E, 0xFF}};
    for (const auto& [read, written] : rows) {
        SCOPED_TRACE(::testing::Message() << "0x0606 reads " << int{read});
        EntryRig rig(read);

        EXPECT_EQ(rig.ctrl->EnterBLCode(), 0);
        EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::EnterBLCode, 0), "");
        EXPECT_EQ(ControlRegisterWrites(rig.Transfers()), EnterWrites(written));
        EXPECT_EQ(rig.controller->Violations(), std::vector<std::string>{});
    }
}

TEST(EnterBLCode, SendsAllNineWritesAfterTheFourthFails) {
    EntryRig rig;
    // The rule hits the first write to 0x0605, once. That register is written once in the
    // sequence, as the fourth write.
    rig.controller->Config().faults.push_back({FaultRule::Op::Write, 0x0605u, 1, 1});

    EXPECT_EQ(rig.ctrl->EnterBLCode(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::EnterBLCode, -1), "");
    const std::uint8_t reg0606 = 0x06 | 0xE1;  // the application's 0x0606 ORed
    // All nine writes are expected, with only index 3 marked as failed: the five after it still go
    // out, although the call returns -1.
    EXPECT_EQ(ControlRegisterWrites(rig.Transfers()), EnterWrites(reg0606, 3));
    EXPECT_EQ(rig.trace.Text(), "EnterBLCode=>WDTReset WriteRegs FAIL \n");
}

TEST(EnterBLCode, FailedReadWritesNothing) {
    EntryRig rig;
    // The read of 0x0606 comes before the writes, so its failure must leave even the first two
    // unsent, although they do not depend on the value read.
    rig.controller->Config().faults.push_back({FaultRule::Op::Read, 0x0606u, 1, 1});

    EXPECT_EQ(rig.ctrl->EnterBLCode(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::EnterBLCode, -1), "");
    EXPECT_TRUE(ControlRegisterWrites(rig.Transfers()).empty());
    EXPECT_EQ(rig.trace.Text(), "EnterBLCode=>ReadRegs FAIL \n");
}

// There is no scan and no open here. The error appears as a failed read because reading 0x0606 is
// the first access to the device.
TEST(EnterBLCode, WithoutAnOpenDeviceFails) {
    SimRig rig;
    rig.bus.AddController(AppController(0xE0, 0xC2));
    auto ctrl = rig.NewCtrl();
    EXPECT_EQ(ctrl->EnterBLCode(), -1);
    EXPECT_EQ(rig.trace.Text(), "EnterBLCode=>ReadRegs FAIL \n");
}

TEST(ConfirmTargetDevice, Results) {
    struct Row {
        const char* name;
        std::uint8_t reg0605;
        bool readFails;
        int result;
        const char* text;
    };
    // 0xE0 is the value EnterBLCode writes to 0x0605, so finding it there identifies the target.
    // The last row keeps that good value, so its -1 can come only from the failed read.
    const Row rows[] = {
        {"target mark", 0xE0, false, 0, ""},
        {"not the target", 0x01, false, -2,
         "ConfirmTargetDevice=>This device is Not Target Device\n"},
        {"power-on value", 0x00, false, -2,
         "ConfirmTargetDevice=>This device is Not Target Device\n"},
        {"read fails", 0xE0, true, -1, "ConfirmTargetDevice=>ReadRegs() FAIL \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimRig rig;
        auto& controller = rig.bus.AddController(BootloaderController());
        controller.PokeRegister(0x0605, row.reg0605);
        if (row.readFails) controller.Config().faults.push_back({FaultRule::Op::Read, 0x0605u});
        auto ctrl = rig.NewCtrl();
        ASSERT_EQ(ctrl->ReScanBLDevice(), 1);
        ctrl->OpenDevice(ctrl->m_DevicePaths[0]);

        // Removes the transfers of ReScanBLDevice and OpenDevice, which the checker for
        // ConfirmTargetDevice does not expect.
        rig.bus.Trace().Clear();
        EXPECT_EQ(ctrl->ConfirmTargetDevice(), row.result);
        EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::ConfirmTargetDevice, row.result), "");
        EXPECT_EQ(rig.trace.Text(), row.text);
        ctrl->CloseDevice();
    }
}

TEST(LoadBinFile, ReplacesTheImageCompletely) {
    SimRig rig;
    auto ctrl = rig.NewCtrl();
    const auto big = MakeImage(32768, kTernNew, 1);
    const auto small = MakeImage(10000, kTernNew, 2);

    // The larger image goes first, so leftovers in the length or the data would show after the
    // second load: the length must fall from 32768 to 10000.
    ASSERT_EQ(ctrl->LoadBinFile(WriteTestFile("big.bin", big)), kLoadOk);
    EXPECT_EQ(ctrl->m_nBinLength, 32768);
    ASSERT_EQ(ctrl->LoadBinFile(WriteTestFile("small.bin", small)), kLoadOk);
    EXPECT_EQ(ctrl->m_nBinLength, 10000);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), ctrl->m_pBinData.get()));
}

TEST(LoadBinFile, FailedLoadKeepsThePreviousImage) {
    const auto image = MakeImage(0x2100, kTernNew);
    const auto dir = TestFile("a-directory.bin");
    std::filesystem::create_directories(dir);
    struct Row {
        const char* name;
        std::filesystem::path path;
    };
    const Row rows[] = {
        {"missing file", TestFile("missing.bin")},
        {"not a file", dir},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimRig rig;
        auto ctrl = rig.NewCtrl();
        ASSERT_EQ(ctrl->LoadBinFile(WriteTestFile("good.bin", image)), kLoadOk);
        // Kept to show that a failed load leaves the same buffer in place, not merely an equal
        // copy.
        const std::uint8_t* before = ctrl->m_pBinData.get();

        EXPECT_EQ(ctrl->LoadBinFile(row.path), kLoadFailed);
        EXPECT_EQ(ctrl->m_nBinLength, 0x2100);
        EXPECT_EQ(ctrl->m_pBinData.get(), before);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), ctrl->m_pBinData.get()));
    }
}

// Once the file opens, the image held so far is let go before the new one is read; a read that
// then fails must leave no image, not a length without its bytes.
TEST(LoadBinFile, AFileThatCannotBeReadToItsEndLeavesNoImage) {
    const std::filesystem::path maps = "/proc/self/maps";  // reports size 0, holds more
    if (!std::filesystem::is_regular_file(maps) || std::filesystem::file_size(maps) != 0)
        GTEST_SKIP() << "no /proc file of reported size 0";
    SimRig rig;
    auto ctrl = rig.NewCtrl();
    ASSERT_EQ(ctrl->LoadBinFile(WriteTestFile("good.bin", MakeImage(0x2100, kTernNew))), kLoadOk);

    EXPECT_EQ(ctrl->LoadBinFile(maps), kLoadFailed);
    EXPECT_EQ(ctrl->m_nBinLength, 0);
    EXPECT_EQ(ctrl->m_pBinData, nullptr);
}

TEST(LoadBinFile, RefusesAFileTooLongForItsLengthCount) {
    SimRig rig;
    auto ctrl = rig.NewCtrl();
    const auto image = MakeImage(0x2100, kTernNew);
    ASSERT_EQ(ctrl->LoadBinFile(WriteTestFile("good.bin", image)), kLoadOk);
    // Sparse: a length 2^32 + 0x2100 whose low 32 bits would look like a small image.
    const auto huge = WriteTestFile("huge.bin", {0x00});
    // The length is 4294967296 + 8448 bytes, and its low 32 bits are 8448, or 0x2100. That equals
    // the length of the good image, so the length check below could not reveal a truncated count;
    // the return value and the comparison of the data do.
    ASSERT_NO_FATAL_FAILURE(testing::GrowSparse(huge, (std::uintmax_t{1} << 32) + 0x2100));

    EXPECT_EQ(ctrl->LoadBinFile(huge), kLoadFailed);
    std::filesystem::remove(huge);
    EXPECT_EQ(ctrl->m_nBinLength, 0x2100);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), ctrl->m_pBinData.get()));
}

}  // namespace
}  // namespace tavelin
