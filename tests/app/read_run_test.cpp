// SPDX-License-Identifier: Apache-2.0
// Read sessions on the simulator: what they read, where they leave the controller, and that
// no failure changes a byte of its flash. Every session goes through the wire checker and
// its read-session rule, as does every update that keeps a backup.

#include "app/read_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/backup_image.h"
#include "app/checked_update.h"
#include "isp/sim_rig.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;
using sim::DeviceConfig;

// A multiple of 0x80, so AppAreaUpTo(kOldLength) needs no rounding: it is 0x1800 to 0x2100, 0x900
// bytes.
constexpr std::size_t kOldLength = 0x2100;

// Keeps each log row as its level, a space and its text, so a test can compare the level and
// wording together, as in "0 Do Read". Help and success messages are dropped.
class RecordingRows final : public UpdateReporter {
  public:
    void AddLog(int level, std::string_view text) override {
        rows.push_back(std::to_string(level) + " " + std::string(text));
    }
    void ShowHelp(std::string_view) override {}
    void ShowSuccess(std::string_view) override {}
    std::vector<std::string> rows;
};

// One controller running (or, in its bootloader, holding) the old image.
struct ReadRig : SimRig {
    // The timing has to reach the SimRig base before this body runs, while `configure` is applied
    // just before the controller is added. It runs after the firmware is set, so a row may
    // override any field. An empty function leaves the defaults.
    explicit ReadRig(const std::function<void(DeviceConfig&)>& configure = {},
                     sim::Timing timing = {})
        : SimRig(ScenarioWith(timing)) {
        old = MakeImage(kOldLength, kTernOld, 0x11);
        DeviceConfig config;
        config.firmware = WriteTestFile("old.bin", old);
        if (configure) configure(config);
        controller = &bus.AddController(config);
        // A copy of the whole flash, taken before any session; FlashUnchanged compares against it.
        before.assign(controller->Flash().begin(), controller->Flash().end());
    }
    // Static because it is called while the base is being built, before this object's own members
    // exist.
    static sim::Scenario ScenarioWith(sim::Timing timing) {
        sim::Scenario scenario;
        scenario.timing = timing;
        return scenario;
    }
    // A reset takes time to finish, so tests call this before they look at the controller's mode.
    // Opening a device set after the wait brings the bus up to date.
    void Settle() {
        clock.SleepMs(5000);
        bus.DestroyDeviceSet(bus.OpenDeviceSet(usb::AppInterfaceClass));
    }
    // Covers the bootloader area below 0x1800 too, not just the range that was read.
    [[nodiscard]] bool FlashUnchanged() const {
        return std::equal(before.begin(), before.end(), controller->Flash().begin());
    }
    // Flash offsets equal addresses and `end` is exclusive. The range must lie within the
    // simulated flash, as nothing here checks it.
    [[nodiscard]] std::vector<std::uint8_t> FlashAt(FlashRange range) const {
        const auto flash = controller->Flash();
        return {flash.begin() + range.start, flash.begin() + range.end};
    }

    std::vector<std::uint8_t> old;
    std::vector<std::uint8_t> before;
    sim::SimController* controller = nullptr;
    RecordingRows reporter;
};

// Scans and runs one checked read session on the entry the controller shows.
ReadOutcome ReadOnce(ReadRig& rig, FlashRange range) {
    auto appCtrl = rig.NewCtrl();
    auto blCtrl = rig.NewCtrl();
    UpdateRunContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, rig.reporter};
    const bool fromApplication = appCtrl->ScanDevice() == 1;
    // The bootloader scan runs only when the application scan does not list exactly one
    // controller. The expectation is not fatal, so the read is still attempted on entry 0.
    if (!fromApplication) {
        EXPECT_EQ(blCtrl->ReScanBLDevice(), 1);
    }
    return RunCheckedRead(rig, ctx, fromApplication, 0, range);
}

TEST(FlashRangeTest, RoundsUpToWholeBlocksFromTheApplicationArea) {
    struct Case {
        std::uint64_t end;
        FlashRange range;
    };
    // An end at or below 0x1800 gives the empty range; above it, the end rounds up to a multiple
    // of 0x80, so 0x2150 becomes 0x2180. Huge ends are capped at 0x1000080, one block past the
    // 24-bit limit, so they stay distinct from the largest addressable range instead of being cut
    // down to it.
    const Case cases[] = {{0x17FF, {}},
                          {0x1800, {}},
                          {0x1801, {0x1800, 0x1880}},
                          {0x2100, {0x1800, 0x2100}},
                          {0x2150, {0x1800, 0x2180}},
                          {0x1000000, {0x1800, 0x1000000}},
                          {0xFFFFFFFFFull, {0x1800, 0x1000080}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        EXPECT_EQ(AppAreaUpTo(c.end), c.range);
    }
}

TEST(ReadRunTest, ReadsTheRangeAndResetsTheControllerIntoItsApplication) {
    ReadRig rig;
    // Rounds up to 0x2180, one block past the end of the old image, so the result is compared with
    // the flash and not with the image.
    const FlashRange range = AppAreaUpTo(0x2150);
    const ReadOutcome outcome = ReadOnce(rig, range);
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.bytes, rig.FlashAt(range));
    // Compares the complete log, so an extra row fails the test as well as a missing one.
    EXPECT_EQ(rig.reporter.rows, (std::vector<std::string>{"0 Do Read", "4 Read Flash Done!"}));
    rig.Settle();
    EXPECT_EQ(rig.controller->Mode(), ControllerMode::Application);
    EXPECT_TRUE(rig.FlashUnchanged());
    // The message is built only when the expectation fails, which is when the list has a first
    // entry.
    EXPECT_TRUE(rig.controller->Violations().empty()) << rig.controller->Violations()[0];
}

TEST(ReadRunTest, AControllerWaitingInItsBootloaderStaysThere) {
    ReadRig rig([](DeviceConfig& c) { c.mode = ControllerMode::Bootloader; });
    const ReadOutcome outcome = ReadOnce(rig, AppAreaUpTo(kOldLength));
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.bytes, rig.FlashAt(AppAreaUpTo(kOldLength)));
    // Gives a reset, had the session issued one, time to show in the mode checked below.
    rig.Settle();
    EXPECT_EQ(rig.controller->Mode(), ControllerMode::Bootloader);
    EXPECT_TRUE(rig.controller->OnBus());
}

struct FailureRow {
    const char* name;
    std::function<void(DeviceConfig&)> configure;
    sim::Timing timing;
    // Passed through AppAreaUpTo, so 0x1000001 asks for a read up to 0x1000080.
    std::uint64_t end;
    RunStep failedStep;
};

sim::Timing ReadBackNeverReady() {
    sim::Timing timing;
    // Three seconds in microseconds, long enough that the session gives up at its Read step.
    timing.verify_busy_us = 3'000'000;
    return timing;
}

// The second row ends one 0x80 block past a 0x4000 flash, so most of its range is readable and the
// outcome must still carry no bytes.
const FailureRow kFailures[] = {
    {"read-back never ready", {}, ReadBackNeverReady(), kOldLength, RunStep::Read},
    // The controller ignores a read beyond its flash, so the status never turns ready.
    {"range beyond the flash",
     [](DeviceConfig& c) { c.flash_size = 0x4000; },
     {},
     0x4080,
     RunStep::Read},
    {"range beyond the 24-bit addresses", {}, {}, 0x1000001, RunStep::Read},
    {"not the target",
     [](DeviceConfig& c) { c.not_target = true; },
     {},
     kOldLength,
     RunStep::FindTarget},
};

TEST(ReadRunTest, AFailedReadReturnsNoBytesAndChangesNothing) {
    for (const FailureRow& row : kFailures) {
        SCOPED_TRACE(row.name);
        ReadRig rig(row.configure, row.timing);
        const ReadOutcome outcome = ReadOnce(rig, AppAreaUpTo(row.end));
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.failedStep, row.failedStep);
        EXPECT_TRUE(outcome.bytes.empty());
        // Only the last row is compared, since the rows before it may depend on the step that
        // failed.
        EXPECT_EQ(rig.reporter.rows.back(),
                  "2 Read Flash FAIL: the flash was not changed, Do Retry!");
        rig.Settle();
        EXPECT_TRUE(rig.FlashUnchanged());
        // The return to the application is required only of sessions that failed while reading;
        // for the FindTarget row only the flash is checked.
        if (row.failedStep == RunStep::Read) {
            EXPECT_EQ(rig.controller->Mode(), ControllerMode::Application);
        }
    }
}

TEST(BackupImageTest, KeepsFlashAddressesAndFillsTheBootloaderArea) {
    const std::vector<std::uint8_t> bytes(0x100, 0x42);
    const std::vector<std::uint8_t> image = BackupImage({0x1800, 0x1900}, bytes);
    // Fatal on a mismatch, because the iterators below step 0x1800 bytes into the image.
    ASSERT_EQ(image.size(), 0x1900u);
    EXPECT_EQ(std::count(image.begin(), image.begin() + 0x1800, 0xFF), 0x1800);
    EXPECT_EQ(std::count(image.begin() + 0x1800, image.end(), 0x42), 0x100);
}

TEST(BackupImageTest, FirstDifferenceNamesItsAddressAndBothBytes) {
    std::vector<std::uint8_t> expected(0x100, 0x10);
    std::vector<std::uint8_t> read = expected;
    EXPECT_FALSE(FirstDifference(0x1800, expected, read));
    // Two differences are planted so that the result shows the lowest one is reported: 0x1800 +
    // 0x85 = 0x1885, not 0x1890.
    read[0x85] = 0x12;
    read[0x90] = 0x13;
    const auto difference = FirstDifference(0x1800, expected, read);
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->address, 0x1885u);
    EXPECT_EQ(difference->expected, 0x10);
    EXPECT_EQ(difference->read, 0x12);
}

}  // namespace
}  // namespace tavelin
