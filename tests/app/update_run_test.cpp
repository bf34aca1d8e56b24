// SPDX-License-Identifier: Apache-2.0
// The update run end to end against the simulator: both sequences, their log rows, and the
// failure paths that must leave the controller recoverable.

#include "app/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/checked_update.h"
#include "isp/sim_rig.h"
#include "usb/forwarding_platform.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;
using sim::Corruption;
using sim::DeviceConfig;
using sim::FaultRule;
using Kind = UpdateOutcome::Kind;

struct Row {
    int level;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.level << " \"" << row.text << "\"";
}

class RecordingReporter final : public UpdateReporter {
  public:
    void AddLog(int level, std::string_view text) override {
        rows.push_back({level, std::string(text)});
    }
    void ShowHelp(std::string_view leadIn) override { help.emplace_back(leadIn); }
    void ShowSuccess(std::string_view text) override { success.emplace_back(text); }

    std::vector<Row> rows;
    std::vector<std::string> help;
    std::vector<std::string> success;
};

const std::vector<Row> kSuccessRows = {
    {0, "Do Erase"}, {0, "Do Program"}, {0, "Do Verify"}, {4, "Update Bin Done!"}};
// Once the status is non-zero, every later pass logs its FAIL row, whatever it returned.
const std::vector<Row> kFailedStatusRows = {
    {0, "Do Erase"},        {2, "FlashPageErase FAIL"},
    {0, "Do Program"},      {2, "FlashProgram FAIL"},
    {0, "Do Verify"},       {2, "FlashVerify FAIL"},
    {2, "ExitBLCode FAIL"}, {2, "Something error, Do Retry!"}};
// A failed erase ends the flashing: nothing is programmed over pages it did not reach.
const std::vector<Row> kEraseFailedRows = {{0, "Do Erase"},
                                           {2, "FlashPageErase FAIL"},
                                           {2, "ExitBLCode FAIL"},
                                           {2, "Something error, Do Retry!"}};
constexpr const char* kSuccessText =
    "Update to \"Tern V1.3\" success !\r\n\r\nPlease Restart Pivora ";

DeviceConfig AppController() {
    DeviceConfig config;
    config.identity = kTernOld;
    return config;
}

DeviceConfig BootloaderController() {
    DeviceConfig config;
    config.mode = ControllerMode::Bootloader;
    return config;
}

// Two controller objects on a simulated bus, an accepted image on disk and a reporter.
struct RunRig : SimRig {
    explicit RunRig(std::size_t imageLength = 0x2100, const sim::Scenario& scenario = {})
        : SimRig(scenario),
          image(MakeImage(imageLength, kTernNew)),
          appCtrl(NewCtrl()),
          blCtrl(NewCtrl()),
          ctx{*appCtrl, *blCtrl, clock, debug, reporter} {
        accepted.path = WriteTestFile("accepted.bin", image);
        accepted.length = static_cast<std::int32_t>(image.size());
        accepted.identity = kTernNew;
        accepted.productText = "Tern V1.3";
        accepted.digest = Sha256Of(image);
    }

    // Every run is replayed by the wire checker.
    UpdateOutcome App(int index) {
        return RunCheckedUpdate(*this, ctx, true, index, accepted).outcome;
    }
    UpdateOutcome Bootloader(int index) {
        return RunCheckedUpdate(*this, ctx, false, index, accepted).outcome;
    }

    // Every run ends with both connections closed.
    void ExpectNothingLeftOpen() {
        EXPECT_EQ(bus.OpenHandleCount(), 0u);
        for (UsbISPCtrl* ctrl : {appCtrl.get(), blCtrl.get()}) {
            EXPECT_EQ(ctrl->m_hDevice, usb::kInvalidHandle);
            EXPECT_EQ(ctrl->m_hWinUsb, usb::kInvalidHandle);
        }
    }

    // Lets the controller finish its reset, then looks for it the way a new scan would.
    IdentityBlock ScannedIdentity() {
        clock.SleepMs(5000);
        auto fresh = NewCtrl();
        EXPECT_EQ(fresh->ScanDevice(), 1);
        return fresh->m_IdentityBlocks.empty() ? IdentityBlock{} : fresh->m_IdentityBlocks[0];
    }

    std::vector<std::uint8_t> image;
    RecordingReporter reporter;
    AcceptedImage accepted;
    std::unique_ptr<UsbISPCtrl> appCtrl;
    std::unique_ptr<UsbISPCtrl> blCtrl;
    UpdateRunContext ctx;
};

TEST(UpdateRun, ApplicationDeviceComesBackRunningTheImage) {
    RunRig rig;
    auto& controller = rig.bus.AddController(AppController());
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);

    const UpdateOutcome outcome = rig.App(0);
    EXPECT_EQ(outcome.kind, Kind::Succeeded);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(rig.reporter.rows, kSuccessRows);
    EXPECT_EQ(rig.reporter.success, std::vector<std::string>{kSuccessText});
    EXPECT_TRUE(rig.reporter.help.empty());
    const auto& debug = rig.debug.Calls();
    const auto sleep = std::find(debug.begin(), debug.end(), "[ORV] RDY to sleep 7s");
    ASSERT_NE(sleep, debug.end());
    EXPECT_EQ(*(sleep + 1), "[ORV] Sleep 7s Done");
    rig.ExpectNothingLeftOpen();

    EXPECT_EQ(rig.ScannedIdentity(), kTernNew);
    EXPECT_EQ(controller.Mode(), ControllerMode::Application);
    EXPECT_TRUE(FlashHoldsImage(controller, rig.image));
    EXPECT_EQ(controller.Violations(), std::vector<std::string>{});
}

TEST(UpdateRun, BootloaderDeviceComesBackRunningTheImage) {
    RunRig rig;
    auto& controller = rig.bus.AddController(BootloaderController());
    ASSERT_EQ(rig.blCtrl->ReScanBLDevice(), 1);
    const std::uint64_t start = rig.clock.PeekUs();

    const UpdateOutcome outcome = rig.Bootloader(0);
    EXPECT_EQ(outcome.kind, Kind::Succeeded);
    EXPECT_EQ(rig.reporter.rows, kSuccessRows);
    EXPECT_EQ(rig.reporter.success, std::vector<std::string>{kSuccessText});
    EXPECT_EQ(rig.debug.Text().find("[ORV] RDY to sleep 7s"), std::string::npos);
    EXPECT_LT(rig.clock.PeekUs() - start, 7'000'000u);  // the short wait, not the 7 s one
    rig.ExpectNothingLeftOpen();

    EXPECT_EQ(rig.ScannedIdentity(), kTernNew);
    EXPECT_TRUE(FlashHoldsImage(controller, rig.image));
    EXPECT_EQ(controller.Violations(), std::vector<std::string>{});
}

// The failed erase leaves the controller in its bootloader, where a fresh scan lists it and
// a retry flashes it.
TEST(UpdateRun, FailingEraseKeepsTheControllerInItsBootloader) {
    RunRig rig;
    auto config = AppController();
    config.faults.push_back({FaultRule::Op::Write, 0x0444u});
    auto& controller = rig.bus.AddController(config);
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);

    const UpdateOutcome outcome = rig.App(0);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(rig.reporter.rows, kEraseFailedRows);
    EXPECT_EQ(rig.reporter.help, std::vector<std::string>{"If the update failure,"});
    EXPECT_TRUE(rig.reporter.success.empty());
    rig.ExpectNothingLeftOpen();

    rig.clock.SleepMs(5000);
    EXPECT_EQ(controller.Mode(), ControllerMode::Bootloader);
    EXPECT_EQ(rig.appCtrl->ScanDevice(), 0);
    ASSERT_EQ(rig.blCtrl->ReScanBLDevice(), 1);
    rig.reporter.rows.clear();
    EXPECT_EQ(rig.Bootloader(0).kind, Kind::Succeeded);
    EXPECT_EQ(rig.reporter.rows, kSuccessRows);
    EXPECT_EQ(rig.ScannedIdentity(), kTernNew);
}

// Scripts are told which step failed; the first failure is the one named, as a run goes on
// after a failed entry.
TEST(UpdateRun, FailureNamesTheFirstStepThatFailed) {
    struct Case {
        const char* name;
        std::optional<FaultRule> fault;
        std::optional<Corruption> corruption;
        bool reappears;
        RunStep failed;
    };
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, true, RunStep::None},
        {"entry", FaultRule{FaultRule::Op::Write, 0x0600u, 2, 1, FaultRule::Effect::LostAck},
         std::nullopt, true, RunStep::Entry},
        {"no target", std::nullopt, std::nullopt, false, RunStep::FindTarget},
        {"erase", FaultRule{FaultRule::Op::Write, 0x0444u}, std::nullopt, true, RunStep::Erase},
        {"program", FaultRule{FaultRule::Op::Write, 0xF000u}, std::nullopt, true, RunStep::Program},
        {"verify", std::nullopt, Corruption{0x1900, 0x5A}, true, RunStep::Verify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        auto config = AppController();
        if (c.fault) config.faults.push_back(*c.fault);
        if (c.corruption) config.corrupt.push_back(*c.corruption);
        config.reappear = c.reappears;
        rig.bus.AddController(config);
        ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);
        const UpdateOutcome outcome = rig.App(0);
        EXPECT_EQ(outcome.failedStep, c.failed);
        EXPECT_EQ(outcome.kind == Kind::Succeeded, c.failed == RunStep::None);
    }
}

// A lost acknowledgement of the last entry write: the controller did reset, so it is found,
// confirmed and flashed; only the status remembers the failure.
TEST(UpdateRun, FailedEntryStillFlashesAConfirmedTarget) {
    RunRig rig;
    auto config = AppController();
    config.faults.push_back({FaultRule::Op::Write, 0x0600u, 2, 1, FaultRule::Effect::LostAck});
    auto& controller = rig.bus.AddController(config);
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);

    EXPECT_EQ(rig.App(0).kind, Kind::Failed);
    EXPECT_EQ(rig.reporter.rows, kFailedStatusRows);
    EXPECT_EQ(rig.reporter.help.size(), 1u);
    // The passes themselves succeeded, so the controller was sent back to its application.
    EXPECT_EQ(rig.ScannedIdentity(), kTernNew);
    EXPECT_TRUE(FlashHoldsImage(controller, rig.image));
}

// An erase command that fails half-way through the pass (a failed transfer, a lost
// acknowledgement, or an erase slower than the wait for a free buffer): the pages after it
// still hold the old image. Nothing is programmed or verified, so no page ends up holding
// old AND new bytes (with an image of the sister product code, that mix named no supported
// product at all); the controller waits in its bootloader and the retry writes the image.
TEST(UpdateRun, EraseFailingHalfWayProgramsNothing) {
    struct Case {
        const char* name;
        std::optional<FaultRule> fault;
        std::uint32_t eraseBusyUs;  // a slow controller stays slow: no retry for that one
    };
    const Case cases[] = {
        {"failed erase command", FaultRule{FaultRule::Op::Write, 0xF0F1u, 3}, 0},
        {"lost acknowledgement of an erase command",
         FaultRule{FaultRule::Op::Write, 0xF0F1u, 3, 1, FaultRule::Effect::LostAck}, 0},
        {"erase slower than the free-buffer wait", std::nullopt, 2'500'000},
    };
    const IdentityBlock sister = Identity(0xE0, 0x01, 0x02, 0x01, 0x14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario scenario;
        if (c.eraseBusyUs != 0) scenario.timing.erase_busy_us = c.eraseBusyUs;
        RunRig rig(0x2100, scenario);
        rig.image = MakeImage(0x2100, sister, 0x33);
        rig.accepted = {WriteTestFile("sister.bin", rig.image), 0x2100, sister, "Tern V1.4",
                        Sha256Of(rig.image)};
        auto config = AppController();
        if (c.fault) config.faults.push_back(*c.fault);
        auto& controller = rig.bus.AddController(config);
        ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);
        const std::vector<std::uint8_t> before(controller.Flash().begin(),
                                               controller.Flash().end());
        rig.bus.Trace().Clear();

        EXPECT_EQ(rig.App(0).kind, Kind::Failed);
        EXPECT_EQ(rig.reporter.rows, kEraseFailedRows);
        for (const auto& command : CommandWrites(rig.Transfers()))
            EXPECT_EQ(command.data.at(7), 0x11) << "a command other than erase was sent";
        rig.clock.SleepMs(5000);
        EXPECT_EQ(controller.Mode(), ControllerMode::Bootloader);
        const auto flash = controller.Flash();
        for (std::size_t page = 0x1800; page < 0x2100; page += 0x80) {
            const auto first = flash.begin() + static_cast<std::ptrdiff_t>(page);
            const bool erased =
                std::all_of(first, first + 0x80, [](std::uint8_t b) { return b == 0xFF; });
            const bool old =
                std::equal(first, first + 0x80, before.begin() + static_cast<std::ptrdiff_t>(page));
            EXPECT_TRUE(erased || old) << "page 0x" << std::hex << page << " was mixed";
        }
        if (c.eraseBusyUs != 0) continue;

        ASSERT_EQ(rig.blCtrl->ReScanBLDevice(), 1);
        rig.reporter.rows.clear();
        EXPECT_EQ(rig.Bootloader(0).kind, Kind::Succeeded);
        EXPECT_EQ(rig.reporter.rows, kSuccessRows);
        EXPECT_EQ(rig.ScannedIdentity(), sister);
        EXPECT_TRUE(FlashHoldsImage(controller, rig.image));
    }
}

TEST(UpdateRun, NoTargetFound) {
    struct Case {
        const char* name;
        bool application;
        const char* noTargetText;
    };
    const Case cases[] = {
        {"application device", true, "Found 0 Target BL device FAIL i(0)b(0)"},
        {"bootloader device", false, "Found 0 Target BL device FAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        auto config = c.application ? AppController() : BootloaderController();
        config.reappear = false;
        rig.bus.AddController(config);
        ASSERT_EQ(c.application ? rig.appCtrl->ScanDevice() : rig.blCtrl->ReScanBLDevice(), 1);

        const UpdateOutcome outcome = c.application ? rig.App(0) : rig.Bootloader(0);
        EXPECT_EQ(outcome.kind, Kind::Failed);
        EXPECT_EQ(outcome.status & 1, 1);
        EXPECT_EQ(rig.reporter.rows,
                  (std::vector<Row>{{2, c.noTargetText}, {2, "Something error, Do Retry!"}}));
        EXPECT_EQ(rig.reporter.help, std::vector<std::string>{"If the update failure,"});
        rig.ExpectNothingLeftOpen();
    }
}

TEST(UpdateRun, OnlyTheSecondBootloaderDeviceConfirms) {
    struct Case {
        const char* name;
        bool application;
        std::vector<Row> rows;
    };
    std::vector<Row> withRow = {{2, "ConfirmTargetDevice() FAIL i(0)rst(-2)"}};
    withRow.insert(withRow.end(), kSuccessRows.begin(), kSuccessRows.end());
    const Case cases[] = {
        {"application device", true, withRow},
        {"bootloader device", false, kSuccessRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        auto& bystander = rig.bus.AddController(BootloaderController());
        auto& target =
            rig.bus.AddController(c.application ? AppController() : BootloaderController());
        const std::vector<std::uint8_t> bystanderFlash(bystander.Flash().begin(),
                                                       bystander.Flash().end());
        ASSERT_EQ(c.application ? rig.appCtrl->ScanDevice() : rig.blCtrl->ReScanBLDevice(),
                  c.application ? 1 : 2);

        const UpdateOutcome outcome = c.application ? rig.App(0) : rig.Bootloader(1);
        EXPECT_EQ(outcome.kind, Kind::Succeeded);
        EXPECT_EQ(rig.reporter.rows, c.rows);
        EXPECT_TRUE(FlashHoldsImage(target, rig.image));
        EXPECT_TRUE(
            std::equal(bystanderFlash.begin(), bystanderFlash.end(), bystander.Flash().begin()));
        rig.ExpectNothingLeftOpen();
    }
}

// A failed run leaves its controller in the bootloader with the target mark still set. The
// next run, for another controller, must not take that one for its target: it would write
// the wrong product's image into it and leave its own controller unflashed.
TEST(UpdateRun, ControllerLeftByAFailedRunIsNotTakenForTheNextTarget) {
    RunRig rig;
    auto leftConfig = AppController();
    leftConfig.identity = Identity(0xE0, 0x01, 0x02, 0xC5, 0x20);
    leftConfig.faults.push_back({FaultRule::Op::Write, 0x0444u});
    auto& left = rig.bus.AddController(leftConfig);
    auto& target = rig.bus.AddController(AppController());
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 2);
    ASSERT_EQ(rig.App(0).kind, Kind::Failed);  // the 0xC5 controller, erase refused
    rig.clock.SleepMs(5000);
    const std::vector<std::uint8_t> leftFlash(left.Flash().begin(), left.Flash().end());

    // The next scan lists the tern controller and "Unknown device0"; the user updates the tern.
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);
    ASSERT_EQ(rig.blCtrl->ReScanBLDevice(), 1);
    rig.reporter.rows.clear();
    const UpdateOutcome outcome = rig.App(0);

    EXPECT_EQ(outcome.kind, Kind::Succeeded);
    std::vector<Row> rows = {{2, "ConfirmTargetDevice() FAIL i(0)rst(-2)"}};
    rows.insert(rows.end(), kSuccessRows.begin(), kSuccessRows.end());
    EXPECT_EQ(rig.reporter.rows, rows);
    EXPECT_EQ(rig.ScannedIdentity(), kTernNew);
    EXPECT_TRUE(FlashHoldsImage(target, rig.image));
    EXPECT_TRUE(std::equal(leftFlash.begin(), leftFlash.end(), left.Flash().begin()));
    EXPECT_EQ(left.Mode(), ControllerMode::Bootloader);
}

TEST(UpdateRun, WaitingDeviceWithALeftoverMarkIsNotTakenForTheSelectedOne) {
    RunRig rig;
    auto& waiting = rig.bus.AddController(BootloaderController());
    waiting.PokeRegister(0x0605, 0xE0);
    auto& selected = rig.bus.AddController(BootloaderController());
    ASSERT_EQ(rig.blCtrl->ReScanBLDevice(), 2);

    EXPECT_EQ(rig.Bootloader(1).kind, Kind::Succeeded);
    EXPECT_EQ(rig.reporter.rows, kSuccessRows);
    EXPECT_TRUE(FlashHoldsImage(selected, rig.image));
    EXPECT_FALSE(FlashHoldsImage(waiting, rig.image));
}

// The mark says only that some run sent a device to its bootloader. A controller whose
// restart outlasts its own run's wait comes back marked during the next run, of another
// controller: the port is what tells the two apart.
TEST(UpdateRunSeveralControllers, AMarkedControllerOnAnotherPortIsNeverFlashed) {
    RunRig rig;
    DeviceConfig slowConfig = AppController();
    slowConfig.reenumerate_ms = 9000;
    auto& slow = rig.bus.AddController(slowConfig);
    auto& quick = rig.bus.AddController(AppController());
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 2);
    ASSERT_EQ(rig.App(0).kind, Kind::Failed);  // gone for longer than the run looks
    const std::vector<std::uint8_t> slowFlash(slow.Flash().begin(), slow.Flash().end());

    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);
    ASSERT_EQ(rig.appCtrl->m_DevicePorts, std::vector<std::string>{"1-2"});
    rig.reporter.rows.clear();
    EXPECT_EQ(rig.App(0).kind, Kind::Succeeded);
    std::vector<Row> rows = {{2, "ConfirmTargetDevice() FAIL i(0)rst(-2)"}};
    rows.insert(rows.end(), kSuccessRows.begin(), kSuccessRows.end());
    EXPECT_EQ(rig.reporter.rows, rows);
    EXPECT_TRUE(FlashHoldsImage(quick, rig.image));
    EXPECT_TRUE(std::equal(slowFlash.begin(), slowFlash.end(), slow.Flash().begin()));
    EXPECT_EQ(slow.Mode(), ControllerMode::Bootloader);
}

// A platform that cannot tell ports, over the simulated bus.
class PortBlindPlatform final : public usb::ForwardingPlatform {
  public:
    using ForwardingPlatform::ForwardingPlatform;
    std::string GetDeviceInterfacePort(usb::Handle, std::uint32_t) override { return ""; }
};

// Without ports two marked devices could each be the one sent: neither is written, and the
// run says why. One marked device alone is still the target, as before.
TEST(UpdateRunSeveralControllers, WithoutPortsTwoMarkedDevicesAreNeitherFlashed) {
    for (const bool slowStillMarked : {true, false}) {
        SCOPED_TRACE(slowStillMarked ? "two marked" : "one marked");
        RunRig rig;
        PortBlindPlatform blind(rig.bus);
        const auto newCtrl = [&] {
            return std::make_unique<UsbISPCtrl>(blind, rig.clock, Diagnostics{rig.debug, rig.trace},
                                                rig.progress, rig.pump);
        };
        auto appCtrl = newCtrl();
        auto blCtrl = newCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, rig.reporter};
        DeviceConfig slowConfig = AppController();
        slowConfig.reenumerate_ms = 9000;
        auto& slow = rig.bus.AddController(slowConfig);
        auto& other = rig.bus.AddController(AppController());
        ASSERT_EQ(appCtrl->ScanDevice(), 2);
        ASSERT_EQ(UpdateAppDevice(ctx, 0, rig.accepted).kind, Kind::Failed);
        if (!slowStillMarked) rig.clock.SleepMs(5000);
        ASSERT_EQ(appCtrl->ScanDevice(), 1);
        if (!slowStillMarked) {
            ASSERT_EQ(slow.Mode(), ControllerMode::Bootloader);
            slow.PokeRegister(0x0605, 0x00);  // as a power cycle leaves it
        }
        rig.reporter.rows.clear();

        const UpdateOutcome outcome = UpdateAppDevice(ctx, 0, rig.accepted);
        if (slowStillMarked) {
            EXPECT_EQ(outcome.kind, Kind::Failed);
            ASSERT_FALSE(rig.reporter.rows.empty());
            EXPECT_EQ(
                rig.reporter.rows.front().text.rfind("2 controllers wait in their bootloader", 0),
                0u)
                << rig.reporter.rows.front().text;
            EXPECT_EQ(rig.reporter.rows.back(), (Row{2, "Something error, Do Retry!"}));
            EXPECT_FALSE(FlashHoldsImage(other, rig.image));
            EXPECT_TRUE(CommandWrites(rig.Transfers()).empty()) << "nothing erased or written";
        } else {
            EXPECT_EQ(outcome.kind, Kind::Succeeded);
            EXPECT_TRUE(FlashHoldsImage(other, rig.image));
        }
        EXPECT_FALSE(FlashHoldsImage(slow, rig.image));
        EXPECT_EQ(rig.bus.OpenHandleCount(), 0u);
    }
}

// The run writes only the image the check accepted: a file that changed or went away since
// is treated as unreadable, before any device is touched.
TEST(UpdateRun, ImageThatIsNoLongerTheAcceptedOneIsNotFlashed) {
    enum class Change { Removed, OtherIdentity, OtherLength, OtherContent };
    struct Case {
        const char* name;
        bool application;
        Change change;
    };
    const Case cases[] = {
        {"removed, application", true, Change::Removed},
        {"removed, bootloader", false, Change::Removed},
        {"other identity, application", true, Change::OtherIdentity},
        {"other identity, bootloader", false, Change::OtherIdentity},
        {"other length, application", true, Change::OtherLength},
        {"same length and identity, other content, application", true, Change::OtherContent},
        {"same length and identity, other content, bootloader", false, Change::OtherContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        auto& controller =
            rig.bus.AddController(c.application ? AppController() : BootloaderController());
        ASSERT_EQ(c.application ? rig.appCtrl->ScanDevice() : rig.blCtrl->ReScanBLDevice(), 1);
        if (c.change == Change::Removed) std::filesystem::remove(rig.accepted.path);
        if (c.change == Change::OtherIdentity)
            WriteTestFile("accepted.bin", MakeImage(0x2100, Identity(0xE0, 1, 2, 0xC3, 0x20)));
        if (c.change == Change::OtherLength)
            WriteTestFile("accepted.bin", MakeImage(0x2180, kTernNew));
        if (c.change == Change::OtherContent) {
            std::vector<std::uint8_t> swapped = rig.image;
            swapped[0x2080] ^= 0x01;
            WriteTestFile("accepted.bin", swapped);
        }
        rig.bus.Trace().Clear();

        const UpdateOutcome outcome = c.application ? rig.App(0) : rig.Bootloader(0);
        EXPECT_EQ(outcome.kind, Kind::LoadFailed);
        const char* text =
            c.application ? "Load Bin FILE FALE!" : "This tool is not support target device!";
        EXPECT_EQ(rig.reporter.rows, (std::vector<Row>{{2, text}}));
        EXPECT_TRUE(rig.reporter.help.empty());
        EXPECT_TRUE(rig.reporter.success.empty());
        EXPECT_TRUE(rig.Transfers().empty());
        EXPECT_EQ(controller.Generation(), 1u);
    }
}

// Commands carry 24 address bits: an image ending beyond 0x1000000 would wrap its last
// blocks onto the bootloader at 0x000000. The run refuses it before any transfer, even when
// it is exactly the image it was given.
TEST(UpdateRun, ImageBeyondTheCommandAddressSpaceIsNotFlashed) {
    RunRig rig;
    std::vector<std::uint8_t> huge = rig.image;
    huge.resize(0x1000001, 0xFF);
    rig.accepted.path = WriteTestFile("huge.bin", huge);
    rig.accepted.length = static_cast<std::int32_t>(huge.size());
    rig.accepted.digest = Sha256Of(huge);
    auto& controller = rig.bus.AddController(AppController());
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);
    rig.bus.Trace().Clear();

    EXPECT_EQ(rig.App(0).kind, Kind::LoadFailed);
    EXPECT_EQ(rig.reporter.rows, (std::vector<Row>{{2, "Load Bin FILE FALE!"}}));
    EXPECT_TRUE(rig.Transfers().empty());
    EXPECT_EQ(controller.Generation(), 1u);
}

// An image longer than the controller's flash ends in a failed update: the blocks beyond
// the flash are dropped by the chip, and nothing may report them as written and verified.
TEST(UpdateRun, ImageLongerThanTheFlashFails) {
    RunRig rig(0x20000);
    auto config = AppController();
    config.flash_size = 0x10000;
    rig.bus.AddController(config);
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);

    EXPECT_EQ(rig.App(0).kind, Kind::Failed);
    ASSERT_FALSE(rig.reporter.rows.empty());
    EXPECT_EQ(rig.reporter.rows.back(), (Row{2, "Something error, Do Retry!"}));
    EXPECT_TRUE(rig.reporter.success.empty());
    EXPECT_EQ(rig.reporter.help.size(), 1u);
}

TEST(UpdateRun, IndexOutsideTheListOpensNothing) {
    RunRig rig;
    rig.bus.AddController(AppController());
    ASSERT_EQ(rig.appCtrl->ScanDevice(), 1);

    const UpdateOutcome outcome = rig.App(1);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(rig.reporter.rows, (std::vector<Row>{{2, "Found 0 Target BL device FAIL i(0)b(0)"},
                                                   {2, "Something error, Do Retry!"}}));
    rig.ExpectNothingLeftOpen();
}

}  // namespace
}  // namespace tavelin
