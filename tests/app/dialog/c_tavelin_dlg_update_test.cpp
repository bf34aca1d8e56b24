// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/c_tavelin_dlg.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_rig.h"

namespace tavelin::dialog_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::IsEmpty;

// Drives the main dialog through whole firmware updates on the simulated rig, then checks log
// rows, message boxes, control states and controller mode. PrepareRun brings a rig to the point
// where Start is enabled; the run then finishes inside the click on Start, so assertions can
// follow at once. Tests that need something to happen in mid-run post a callback to the pump
// beforehand, and the run's own waits execute it. Row and box counts taken before the click
// separate the run's output from that of the scan and browse.
const char* const kTipsTern13 = "Update to \"Tern V1.3\" success !\r\n\r\nPlease Restart Pivora ";

// Scans, selects entry `select`, and browses to an accepted newer image.
std::filesystem::path PrepareRun(DialogRig& rig, int select = 0) {
    EXPECT_TRUE(rig.btnScanDevice.Click());
    if (select != 0) {
        EXPECT_TRUE(rig.comboDevice.UserSelect(select));
    }
    if (rig.dlg.AppCtrl()->m_IdentityBlocks.size() <= static_cast<std::size_t>(select)) {
        rig.windows.QueueBoxAnswer(24);  // CONFIRM for a bootloader device
    }
    std::filesystem::path path = WriteImage("new.bin", kImageLength, kTern13);
    rig.Browse(path);
    EXPECT_TRUE(rig.btnStartUpdate.IsWindowEnabled());
    return path;
}

// Holds after failed runs as well as successful ones: the device list is emptied, and browsing and
// starting stay disabled until a new scan. The handle count catches any way out of a run that
// leaves its controller open.
void ExpectIdleAfterRun(const DialogRig& rig) {
    EXPECT_TRUE(rig.btnScanDevice.IsWindowEnabled());
    EXPECT_TRUE(rig.comboDevice.IsWindowEnabled());
    EXPECT_EQ(rig.comboDevice.GetCount(), 0);
    EXPECT_FALSE(rig.btnBrowse.IsWindowEnabled());
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.editBinPath.GetWindowText(), "");
    EXPECT_EQ(rig.editFwVersion.GetWindowText(), "");
    EXPECT_FALSE(rig.dlg.IsUpdating());
    EXPECT_EQ(rig.bus.OpenHandleCount(), 0u);
}

struct RunCase {
    const char* name;
    std::vector<sim::DeviceConfig> devices;
    int select;
    std::vector<Row> rows;  // after "Start Update"
    // Decides between a result box and the help window; a case never expects both.
    bool succeeded;
};

class DialogUpdate : public ::testing::TestWithParam<RunCase> {};

TEST_P(DialogUpdate, ReportsEveryStepAndEndsIdle) {
    const RunCase& c = GetParam();
    DialogRig rig(c.devices);
    PrepareRun(rig, c.select);
    const std::size_t firstRow = rig.log.RowCount();
    // A bootloader case may already have its confirmation box on record here, so the run is judged
    // by the increase.
    const std::size_t boxesBefore = rig.windows.Boxes().size();

    ASSERT_TRUE(rig.btnStartUpdate.Click());

    EXPECT_THAT(rig.RowsFrom(firstRow), ElementsAreArray(c.rows));
    const auto& boxes = rig.windows.Boxes();
    if (c.succeeded) {
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().caption, "Tips");
        EXPECT_EQ(boxes.back().text, kTipsTern13);
        EXPECT_EQ(boxes.back().style, 0x20000000u);
        EXPECT_EQ(boxes.back().params.textColor, ui::Rgb(0, 128, 0));
        EXPECT_THAT(rig.windows.HelpLeadIns(), IsEmpty());
        EXPECT_GT(rig.progress.StepCount(), 0);  // the dialog's bar follows the flash passes
    } else {
        EXPECT_EQ(boxes.size(), boxesBefore);
        EXPECT_THAT(rig.windows.HelpLeadIns(), ElementsAre("If the update failure,"));
    }
    ExpectIdleAfterRun(rig);
}

// Every row of a successful run, in order. The matcher allows no extra rows, so a new log line in
// the update path has to be added here.
const std::vector<Row> kFlashed = {LogRow(0, "Do Erase"), LogRow(0, "Do Program"),
                                   LogRow(0, "Do Verify"), LogRow(4, "Update Bin Done!")};

// Works on its own copy of the configuration. Such a controller does not come back after its
// restart, so the search for a bootloader finds 0 devices.
sim::DeviceConfig Vanishing(sim::DeviceConfig device) {
    device.reappear = false;
    return device;
}

// Reads back a wrong byte inside the programmed application area.
sim::DeviceConfig MisVerifying(sim::DeviceConfig device) {
    // The fill formula of WriteImage gives (0x2100 * 7 + 0x5A) % 0xFF = 0x42 for this offset, so
    // 0x00 can't match. The offset also lies clear of the identity block at 0x2040 and within the
    // 0x2800 bytes of the image.
    device.corrupt.push_back(sim::Corruption{0x2100, 0x00});
    return device;
}

// In the mixed case the application controller is product C3 and the image C2, a pair the check
// refuses, so an enabled Start shows that the selected bootloader entry was judged. The two cases
// without a returning device differ in text: only the application one has the i(0)b(0) suffix.
INSTANTIATE_TEST_SUITE_P(
    Runs, DialogUpdate,
    ::testing::Values(RunCase{"ApplicationControllerUpdated", {AppDevice()}, 0, kFlashed, true},
                      RunCase{"BootloaderDeviceUpdated", {BootloaderDevice()}, 0, kFlashed, true},
                      RunCase{"BootloaderBesideApplicationUpdated",
                              {AppDevice(Block(0xE0, 0xC3, 0x12)), BootloaderDevice()},
                              1,
                              kFlashed,
                              true},
                      RunCase{"ApplicationControllerNeverReturns",
                              {Vanishing(AppDevice())},
                              0,
                              {LogRow(2, "Found 0 Target BL device FAIL i(0)b(0)"),
                               LogRow(2, "Something error, Do Retry!")},
                              false},
                      RunCase{"BootloaderDeviceNeverReturns",
                              {Vanishing(BootloaderDevice())},
                              0,
                              {LogRow(2, "Found 0 Target BL device FAIL"),
                               LogRow(2, "Something error, Do Retry!")},
                              false},
                      RunCase{
                          "VerifyFails",
                          {MisVerifying(AppDevice())},
                          0,
                          {LogRow(0, "Do Erase"), LogRow(0, "Do Program"), LogRow(0, "Do Verify"),
                           LogRow(2, "FlashVerify FAIL"), LogRow(2, "ExitBLCode FAIL"),
                           LogRow(2, "Something error, Do Retry!")},
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogUpdate, DisablesEverythingThatCouldStartDeviceWorkFirst) {
    DialogRig rig({AppDevice()});
    PrepareRun(rig);
    // Drops the calls of the scan and browse, so that the first entry is the first thing the click
    // does.
    rig.calls.Clear();

    ASSERT_TRUE(rig.btnStartUpdate.Click());

    // Eight leading and two trailing entries are cut out below; with fewer than ten the ranges
    // would overlap or leave the vector.
    ASSERT_GE(rig.calls.Entries().size(), 10u);
    const std::vector<std::string> start(rig.calls.Entries().begin(),
                                         rig.calls.Entries().begin() + 8);
    EXPECT_THAT(start,
                ElementsAre("btnScanDevice.EnableWindow(0)", "comboDevice.EnableWindow(0)",
                            "comboDevice.ResetContent()", "btnBrowse.EnableWindow(0)",
                            "btnStartUpdate.EnableWindow(0)", "editBinPath.SetWindowText(\"\")",
                            "editFwVersion.SetWindowText(\"\")", "comboBuiltinBin.ResetContent()"));
    EXPECT_THAT(rig.calls.Entries(), Contains("windows.XMessageBox(\"Tips\")"));
    // As the last two entries these come after the Tips box, so a new scan is possible only once
    // the result has been shown.
    const std::vector<std::string> end(rig.calls.Entries().end() - 2, rig.calls.Entries().end());
    EXPECT_THAT(end, ElementsAre("btnScanDevice.EnableWindow(1)", "comboDevice.EnableWindow(1)"));
}

TEST(DialogUpdate, TheNewFirmwareIsWhatTheNextScanFinds) {
    DialogRig rig({AppDevice()});
    PrepareRun(rig);
    ASSERT_TRUE(rig.btnStartUpdate.Click());
    rig.clock.SleepMs(5000);  // the controller restarts into its new firmware

    ASSERT_TRUE(rig.btnScanDevice.Click());

    EXPECT_THAT(rig.comboDevice.Texts(), ElementsAre("Tern V1.3"));
    EXPECT_EQ(rig.editFwVersion.GetWindowText(), "e0,01,02,c2,13");
    EXPECT_THAT(rig.debug.Calls(), Contains("[ORV] RDY to sleep 7s"));
}

// A Wren whose restart outlasts its run's wait comes back marked in its bootloader during the
// next run, for the Tern: the window flashes the Tern only, and the Wren keeps its flash.
TEST(DialogUpdate, AControllerBackLateFromItsOwnRunIsNotFlashedByTheNextOne) {
    sim::DeviceConfig wren = AppDevice(Block(0xE0, 0xC3, 0x12));
    wren.reenumerate_ms = 9000;
    DialogRig rig({wren, AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.Browse(WriteImage("wren.bin", kImageLength, Block(0xE0, 0xC3, 0x15)));
    ASSERT_TRUE(rig.btnStartUpdate.Click());
    const std::vector<std::uint8_t> wrenFlash(rig.bus.Controller(0).Flash().begin(),
                                              rig.bus.Controller(0).Flash().end());

    ASSERT_TRUE(rig.btnScanDevice.Click());
    ASSERT_THAT(rig.comboDevice.Texts(), ElementsAre("Tern V1.2"));  // the Wren is still away
    rig.Browse(WriteImage("tern.bin", kImageLength, kTern13));
    const std::size_t first = rig.log.RowCount();
    ASSERT_TRUE(rig.btnStartUpdate.Click());

    EXPECT_THAT(rig.RowsFrom(first),
                ElementsAre(LogRow(2, "ConfirmTargetDevice() FAIL i(0)rst(-2)"),
                            LogRow(0, "Do Erase"), LogRow(0, "Do Program"), LogRow(0, "Do Verify"),
                            LogRow(4, "Update Bin Done!")));
    EXPECT_TRUE(
        std::equal(wrenFlash.begin(), wrenFlash.end(), rig.bus.Controller(0).Flash().begin()));
    rig.clock.SleepMs(5000);
    ASSERT_TRUE(rig.btnScanDevice.Click());
    EXPECT_THAT(rig.comboDevice.Texts(), ElementsAre("Tern V1.3", "Unknown device0"));
}

TEST(DialogUpdate, AnImageGoneBeforeTheRunEndsItAtTheLoadWithoutBoxOrHelp) {
    for (const bool bootloader : {false, true}) {
        SCOPED_TRACE(bootloader ? "bootloader device" : "application controller");
        DialogRig rig({bootloader ? BootloaderDevice() : AppDevice()});
        // Deleted only after the check accepted it, so it is the run that meets the missing file
        // and not the browse.
        std::filesystem::remove(PrepareRun(rig));
        const std::size_t firstRow = rig.log.RowCount();
        const std::size_t boxesBefore = rig.windows.Boxes().size();

        ASSERT_TRUE(rig.btnStartUpdate.Click());

        EXPECT_THAT(rig.RowsFrom(firstRow),
                    ElementsAre(LogRow(2, bootloader ? "This tool is not support target device!"
                                                     : "Load Bin FILE FALE!")));
        EXPECT_EQ(rig.windows.Boxes().size(), boxesBefore);
        EXPECT_THAT(rig.windows.HelpLeadIns(), IsEmpty());
        // An application controller still in application mode shows that the image is loaded
        // before the switch to the bootloader, so a missing file leaves the old firmware running.
        EXPECT_EQ(rig.bus.Controller(0).Mode(),
                  bootloader ? sim::ControllerMode::Bootloader : sim::ControllerMode::Application);
        ExpectIdleAfterRun(rig);
    }
}

// Support files are refused over every image an update of the session read, even once a
// cancelled "Browse" has forgotten it, and describe every controller a scan listed.
TEST(DialogSession, EveryScanAndTheImageOfEveryUpdateAreTold) {
    DialogRig rig({AppDevice()});
    const std::filesystem::path image = PrepareRun(rig);
    ASSERT_TRUE(rig.btnStartUpdate.Click());
    ASSERT_FALSE(rig.session.scans.empty());
    // The run's own scans saw the controller in its bootloader.
    EXPECT_EQ(rig.session.scans.back().bootloader.size(), 1u);
    rig.clock.SleepMs(5000);  // the controller restarts into its new firmware
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.windows.QueueFileAnswer(std::nullopt);
    ASSERT_TRUE(rig.btnBrowse.Click());

    ASSERT_EQ(rig.dlg.BinPath(), std::nullopt);
    EXPECT_THAT(rig.session.images, ElementsAre(image));
    EXPECT_THAT(rig.session.scans.front().application, ElementsAre(kTern12));
    EXPECT_THAT(rig.session.scans.back().application, ElementsAre(kTern13));
}

TEST(DialogUpdate, StartWithoutASelectionDoesNothing) {
    DialogRig rig({AppDevice()});
    PrepareRun(rig);
    rig.comboDevice.SetCurSel(-1);
    rig.calls.Clear();
    const std::size_t rows = rig.log.RowCount();

    // Called directly, past the button, because the handler has to check the selection itself.
    rig.dlg.OnStartUpdate();

    EXPECT_THAT(rig.calls.Entries(), IsEmpty());
    EXPECT_EQ(rig.log.RowCount(), rows);
    EXPECT_EQ(rig.bus.Controller(0).Mode(), sim::ControllerMode::Application);
}

TEST(DialogClose, RefusedWithANoticeThatDoesNotWaitWhileARunIsInProgress) {
    DialogRig rig({AppDevice()});
    PrepareRun(rig);
    // A list and not a flag: matching exactly one false proves that the handler ran once and
    // refused.
    std::vector<bool> closeAnswers;
    bool updatingSeen = false;
    // The user presses the close box during the run; the waits hand the request over.
    rig.pump.Post([&] {
        updatingSeen = rig.dlg.IsUpdating();
        closeAnswers.push_back(rig.dlg.OnClose());
    });

    ASSERT_TRUE(rig.btnStartUpdate.Click());

    EXPECT_TRUE(updatingSeen);
    EXPECT_THAT(closeAnswers, ElementsAre(false));
    ASSERT_EQ(rig.windows.Notices().size(), 1u);
    const auto& refusal = rig.windows.Notices()[0];
    EXPECT_EQ(refusal.caption, "Warning");
    EXPECT_EQ(refusal.style, 0x30u);
    EXPECT_EQ(refusal.params.textColor, ui::Rgb(128, 0, 0));
    EXPECT_THAT(refusal.text, ::testing::HasSubstr("in progress"));
    EXPECT_THAT(refusal.text, ::testing::HasSubstr("unusable"));
    // No modal box during the run: the only one is the result at its end.
    ASSERT_EQ(rig.windows.Boxes().size(), 1u);
    EXPECT_EQ(rig.windows.Boxes().back().caption, "Tips");
    // The refusal lasts only as long as the run, and this close adds no second notice.
    EXPECT_TRUE(rig.dlg.OnClose());
    EXPECT_EQ(rig.windows.Notices().size(), 1u);
}

TEST(DialogDrop, AFileDroppedDuringARunIsIgnoredWithARowSayingWhy) {
    DialogRig rig({AppDevice()});
    const std::filesystem::path image = PrepareRun(rig);
    // Starts as true so that only a refusal by the handler can make the check below pass.
    bool taken = true;
    rig.pump.Post([&] { taken = rig.dlg.OnDropFile(image); });

    ASSERT_TRUE(rig.btnStartUpdate.Click());

    EXPECT_FALSE(taken);
    EXPECT_THAT(rig.log.Rows(), Contains(Field(&ui::myMsgList::Row::text,
                                               "Dropped file ignored: an update is in progress.")));
}

TEST(DialogSysCommand, TheAboutBoxDoesNotOpenWhileARunIsInProgress) {
    DialogRig rig({AppDevice()});
    PrepareRun(rig);
    bool handled = false;
    rig.pump.Post([&] { handled = rig.dlg.OnSysCommand(kIdmAboutBox, 0); });

    ASSERT_TRUE(rig.btnStartUpdate.Click());

    EXPECT_TRUE(handled);
    EXPECT_EQ(rig.windows.AboutBoxCount(), 0);
    EXPECT_TRUE(rig.dlg.OnSysCommand(kIdmAboutBox, 0));
    EXPECT_EQ(rig.windows.AboutBoxCount(), 1);
}

TEST(DialogClose, AllowedWhenIdle) {
    DialogRig rig({AppDevice()});
    EXPECT_TRUE(rig.dlg.OnClose());
    EXPECT_THAT(rig.windows.Boxes(), IsEmpty());
}

TEST(DialogUpdate, TheWindowKeepsHandlingMessagesDuringTheWaits) {
    DialogRig rig({AppDevice()});
    PrepareRun(rig);
    const int pumpsBefore = rig.pump.PumpCount();
    const std::size_t rowsBefore = rig.log.RowCount();
    // Handlers reached meanwhile must not start device work.
    rig.pump.Post([&] { rig.dlg.OnScanDevice(); });
    rig.pump.Post([&] { rig.dlg.OnBrowse(); });
    rig.pump.Post([&] { rig.dlg.OnStartUpdate(); });

    ASSERT_TRUE(rig.btnStartUpdate.Click());

    // The 7 s wait alone is hundreds of slices.
    EXPECT_GT(rig.pump.PumpCount() - pumpsBefore, 500);
    // With nothing left pending, all three handlers did run, so the unchanged rows and request
    // count below mean that they refused.
    EXPECT_EQ(rig.pump.PendingCount(), 0u);
    EXPECT_THAT(rig.RowsFrom(rowsBefore), ElementsAreArray(kFlashed));
    // The one request is PrepareRun's own browse.
    EXPECT_EQ(rig.windows.FileRequests().size(), 1u);
}

}  // namespace
}  // namespace tavelin::dialog_test
