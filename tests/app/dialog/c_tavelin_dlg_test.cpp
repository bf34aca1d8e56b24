// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/c_tavelin_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_rig.h"

namespace tavelin::dialog_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

bool NoProductInfo(std::string&, std::string&) {
    return false;
}

TEST(DialogStartUp, TitleFirstRowAndIdleControlStates) {
    DialogRig rig({});

    EXPECT_EQ(rig.dlg.WindowTitle(), "KORVAN - F/W Update tools 1.0.1.18");
    EXPECT_THAT(rig.RowsFrom(0), ElementsAre(LogRow(4, "KORVAN - F/W Update tools 1.0.1.18")));
    EXPECT_EQ(rig.log.Rows()[0].time, "10:20:30");
    EXPECT_TRUE(rig.btnScanDevice.IsWindowEnabled());
    EXPECT_TRUE(rig.comboDevice.IsWindowEnabled());
    EXPECT_EQ(rig.comboDevice.GetCount(), 0);
    EXPECT_FALSE(rig.btnBrowse.IsWindowEnabled());
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.editBinPath.GetWindowText(), "");
    EXPECT_EQ(rig.editFwVersion.GetWindowText(), "");
    EXPECT_FALSE(rig.comboBuiltinBin.IsWindowEnabled());
    EXPECT_THAT(rig.calls.Entries(),
                ElementsAre("btnBrowse.EnableWindow(0)", "btnStartUpdate.EnableWindow(0)",
                            "editBinPath.SetWindowText(\"\")", "editFwVersion.SetWindowText(\"\")",
                            "comboBuiltinBin.ResetContent()"));
    ASSERT_NE(rig.dlg.AppCtrl(), nullptr);
    ASSERT_NE(rig.dlg.BLCtrl(), nullptr);
    EXPECT_EQ(rig.dlg.TipsParams().textColor, ui::Rgb(0, 128, 0));
    EXPECT_EQ(rig.dlg.WarningParams().textColor, ui::Rgb(128, 0, 0));
    EXPECT_EQ(rig.dlg.TipsParams().backgroundColor, ui::kDefaultColor);
    EXPECT_EQ(rig.dlg.WarningParams().customButtons, "");
}

TEST(DialogStartUp, WithoutProductInfoKeepsTheDefaultTitleAndAnEmptyLog) {
    DialogRig rig({}, &NoProductInfo);
    EXPECT_EQ(rig.dlg.WindowTitle(), "Tavelin");
    EXPECT_EQ(rig.log.RowCount(), 0u);
}

TEST(DialogStartUp, OnlyScanDeviceReactsRightAfterStart) {
    DialogRig rig({AppDevice()});
    EXPECT_FALSE(rig.btnBrowse.Click());
    EXPECT_FALSE(rig.btnStartUpdate.Click());
    EXPECT_TRUE(rig.windows.FileRequests().empty());
    EXPECT_EQ(rig.log.RowCount(), 1u);
    EXPECT_TRUE(rig.btnScanDevice.Click());
    EXPECT_EQ(rig.log.RowCount(), 2u);
}

TEST(DialogSysCommand, AboutEntryOpensTheAboutBoxOtherCommandsPassThrough) {
    DialogRig rig({});
    EXPECT_TRUE(rig.dlg.OnSysCommand(kIdmAboutBox, 0));
    EXPECT_TRUE(rig.dlg.OnSysCommand(kIdmAboutBox | 0x3, 0));  // low bits are not looked at
    EXPECT_FALSE(rig.dlg.OnSysCommand(0xF060, 0));             // close
    EXPECT_FALSE(rig.dlg.OnSysCommand(0xF010, 0));             // move
    EXPECT_EQ(rig.windows.AboutBoxCount(), 2);
}

struct ScanCase {
    const char* name;
    std::vector<sim::DeviceConfig> devices;
    std::vector<std::string> entries;
    std::vector<std::uint32_t> itemData;
    std::vector<Row> rows;
    std::string fwVersion;
    bool browse;
    std::vector<std::string> help;
};

class DialogScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DialogScan, FillsTheListAndSetsTheControls) {
    const ScanCase& c = GetParam();
    DialogRig rig(c.devices);

    ASSERT_TRUE(rig.btnScanDevice.Click());

    EXPECT_EQ(rig.comboDevice.Texts(), c.entries);
    std::vector<std::uint32_t> itemData;
    for (const auto& entry : rig.comboDevice.Entries()) itemData.push_back(entry.data);
    EXPECT_EQ(itemData, c.itemData);
    EXPECT_EQ(rig.comboDevice.GetCurSel(), c.entries.empty() ? -1 : 0);
    EXPECT_THAT(rig.RowsFrom(1), ElementsAreArray(c.rows));
    EXPECT_EQ(rig.editFwVersion.GetWindowText(), c.fwVersion);
    EXPECT_EQ(rig.btnBrowse.IsWindowEnabled(), c.browse);
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_TRUE(rig.btnScanDevice.IsWindowEnabled());
    EXPECT_TRUE(rig.comboDevice.IsWindowEnabled());
    EXPECT_EQ(rig.editBinPath.GetWindowText(), "");
    EXPECT_EQ(rig.windows.HelpLeadIns(), c.help);
    if (!c.help.empty()) {
        // The help dialog comes last, over the filled list.
        EXPECT_EQ(rig.calls.Entries().back(), "windows.ShowHelpDialog(\"" + c.help[0] + "\")");
    }
}

const Row kScanDone0 = LogRow(0, "Scan Done, and Got 0 device(s).");
const Row kScanDone1 = LogRow(0, "Scan Done, and Got 1 device(s).");

INSTANTIATE_TEST_SUITE_P(
    Devices, DialogScan,
    ::testing::Values(
        ScanCase{"OneApplicationController",
                 {AppDevice()},
                 {"Tern V1.2"},
                 {0},
                 {kScanDone1},
                 "e0,01,02,c2,12",
                 true,
                 {}},
        ScanCase{"OneBootloaderDevice",
                 {BootloaderDevice()},
                 {"Unknown device0"},
                 {0},
                 {kScanDone0, LogRow(2, "Scan unknown device Done, and Got 1 device(s).")},
                 "Unknown ver @ bl-code",
                 true,
                 {}},
        ScanCase{"OneOfEach",
                 {AppDevice(Block(0xE0, 0x40, 0x12)), BootloaderDevice()},
                 {"Ostrel Plus V1.9", "Unknown device0"},
                 {0, 0},
                 {kScanDone1, LogRow(2, "Scan unknown device Done, and Got 1 device(s).")},
                 "e0,01,02,40,12",
                 true,
                 {}},
        ScanCase{"TwoBootloaderDevices",
                 {BootloaderDevice(), BootloaderDevice()},
                 {"Unknown device0", "Unknown device1"},
                 {0, 1},
                 {kScanDone0, LogRow(2, "Scan unknown device Done, and Got 2 device(s).")},
                 "Unknown ver @ bl-code",
                 false,
                 {"If more than 2 unknown devices are detected,"}},
        ScanCase{"Nothing", {}, {}, {}, {kScanDone0}, "", false, {"If the update failure,"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SelectCase {
    const char* name;
    std::vector<sim::DeviceConfig> devices;
    int select;
    std::string fwVersion;
    bool browse;
};

class DialogSelect : public ::testing::TestWithParam<SelectCase> {};

TEST_P(DialogSelect, ShowsTheIdentityAndDecidesBrowse) {
    const SelectCase& c = GetParam();
    DialogRig rig(c.devices);
    ASSERT_TRUE(rig.btnScanDevice.Click());

    ASSERT_TRUE(rig.comboDevice.UserSelect(c.select));

    EXPECT_EQ(rig.editFwVersion.GetWindowText(), c.fwVersion);
    EXPECT_EQ(rig.btnBrowse.IsWindowEnabled(), c.browse);
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DialogSelect,
    ::testing::Values(SelectCase{"SecondApplicationController",
                                 {AppDevice(), AppDevice(Block(0xE0, 0xC3, 0x12))},
                                 1,
                                 "e0,01,02,c3,12",
                                 true},
                      SelectCase{"OnlyBootloaderBesideAnApplication",
                                 {AppDevice(), BootloaderDevice()},
                                 1,
                                 "Unknown ver @ bl-code",
                                 true},
                      SelectCase{"FirstOfTwoBootloadersBesideAnApplication",
                                 {AppDevice(), BootloaderDevice(), BootloaderDevice()},
                                 1,
                                 "Unknown ver @ bl-code",
                                 false},
                      SelectCase{"SecondOfTwoBootloadersBesideAnApplication",
                                 {AppDevice(), BootloaderDevice(), BootloaderDevice()},
                                 2,
                                 "Unknown ver @ bl-code",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogSelect, ChangingTheSelectionDropsAnAcceptedImage) {
    DialogRig rig({AppDevice(), AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.Browse(WriteImage("new.bin", kImageLength, kTern13));
    ASSERT_TRUE(rig.btnStartUpdate.IsWindowEnabled());

    ASSERT_TRUE(rig.comboDevice.UserSelect(1));

    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.editBinPath.GetWindowText(), "");
    EXPECT_TRUE(rig.btnBrowse.IsWindowEnabled());
}

TEST(DialogScan, ARescanListsWhatIsThereNow) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.bus.AddController(BootloaderDevice());

    ASSERT_TRUE(rig.btnScanDevice.Click());

    EXPECT_THAT(rig.comboDevice.Texts(), ElementsAre("Tern V1.2", "Unknown device0"));
    EXPECT_THAT(rig.windows.HelpLeadIns(), IsEmpty());
}

TEST(DialogScan, SaysOnceWhenDevicesWereSkippedForLackOfPermission) {
    for (const std::size_t denied : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(denied);
        DialogRig rig({AppDevice()}, &GetProductInfo, [denied] { return denied; });
        const std::size_t before = rig.log.RowCount();

        ASSERT_TRUE(rig.btnScanDevice.Click());

        std::vector<Row> expected = {LogRow(0, "Scan Done, and Got 1 device(s).")};
        if (denied > 0) {
            // Short rows, so the fix is not cut off at the edge of the log.
            expected.push_back(
                LogRow(2, "2 USB device(s) could not be opened for lack of permission:"));
            expected.push_back(LogRow(2, "install the udev rule (see `tavelin-cli udev-rule`)"));
            expected.push_back(LogRow(2, "and plug the controllers in again."));
        }
        EXPECT_EQ(rig.RowsFrom(before), expected);
    }
}

TEST(DialogScan, SaysWhenUsbCannotBeReachedInsteadOfScanning) {
    DialogRig rig({AppDevice()}, &GetProductInfo, {},
                  [] { return std::string("USB cannot be reached"); });
    const std::size_t before = rig.log.RowCount();

    ASSERT_TRUE(rig.btnScanDevice.Click());

    EXPECT_THAT(rig.RowsFrom(before), ElementsAre(LogRow(2, "USB cannot be reached")));
    EXPECT_EQ(rig.comboDevice.GetCount(), 0);
    EXPECT_THAT(rig.windows.HelpLeadIns(), IsEmpty());
}

}  // namespace
}  // namespace tavelin::dialog_test
