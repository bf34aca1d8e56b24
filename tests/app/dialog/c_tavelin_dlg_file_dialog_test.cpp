// SPDX-License-Identifier: Apache-2.0
// The file dialog of "Browse" has no owner: the main window takes input while it is open.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/dialog/c_tavelin_dlg.h"
#include "dialog_rig.h"

namespace tavelin::dialog_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int kConfirmButton = 24;
const IdentityBlock kWren12 = Block(0xE0, 0xC3, 0x12);  // "Wren V1.4"
const IdentityBlock kWren13 = Block(0xE0, 0xC3, 0x13);  // "Wren V1.5"

std::vector<std::string> Texts(const std::vector<Row>& rows) {
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const Row& row : rows) texts.push_back(row.text);
    return texts;
}

// What the buttons and the dialog showed right after the action ran with the dialog open.
struct SeenWhileOpen {
    bool browseEnabled = true;
    bool startUpdateEnabled = true;
    bool updating = true;
    std::size_t fileRequests = 0;
};

struct WhileOpenCase {
    const char* name;
    std::vector<sim::DeviceConfig> devices;
    std::function<void(DialogRig&)> action;
    std::vector<std::string> rowsAfterClose;  // texts added once the dialog was opened

    friend void PrintTo(const WhileOpenCase& c, std::ostream* os) { *os << c.name; }
};

class DialogFileDialogOpen : public ::testing::TestWithParam<WhileOpenCase> {};

// An image was accepted before, so "Start Update" was on and an update was one click away:
// nothing done with the dialog open may start one, open a second dialog or turn either on.
TEST_P(DialogFileDialogOpen, NothingStartsAnUpdateOrASecondFileDialog) {
    const WhileOpenCase& c = GetParam();
    DialogRig rig(c.devices);
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.Browse(WriteImage("new.bin", kImageLength, kTern13));
    ASSERT_TRUE(rig.btnStartUpdate.IsWindowEnabled());
    const std::size_t rowsBefore = rig.log.RowCount();
    SeenWhileOpen seen;
    rig.windows.SetWhileOpen([&] {
        c.action(rig);
        seen = {rig.btnBrowse.IsWindowEnabled(), rig.btnStartUpdate.IsWindowEnabled(),
                rig.dlg.IsUpdating(), rig.windows.FileRequests().size()};
    });

    ASSERT_TRUE(rig.btnBrowse.Click());  // and cancel

    EXPECT_FALSE(seen.browseEnabled);
    EXPECT_FALSE(seen.startUpdateEnabled);
    EXPECT_FALSE(seen.updating);
    EXPECT_EQ(seen.fileRequests, 2u);  // the first "Browse" and this one
    EXPECT_EQ(rig.windows.FileRequests().size(), 2u);
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(Texts(rig.RowsFrom(rowsBefore)), c.rowsAfterClose);
    EXPECT_EQ(rig.bus.Controller(0).Mode(), c.devices[0].mode);
    EXPECT_FALSE(rig.dlg.IsBrowsing());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, DialogFileDialogOpen,
    ::testing::Values(
        WhileOpenCase{"ScanAgain",
                      {AppDevice()},
                      [](DialogRig& rig) { ASSERT_TRUE(rig.btnScanDevice.Click()); },
                      {"Scan Done, and Got 1 device(s)."}},
        WhileOpenCase{"SelectTheOneBootloaderDevice",
                      {AppDevice(), BootloaderDevice()},
                      [](DialogRig& rig) { ASSERT_TRUE(rig.comboDevice.UserSelect(1)); },
                      {}},
        // Handlers reached by paths other than an enabled button (a keyboard default, a
        // script, a message queued before the button went off).
        WhileOpenCase{"StartUpdateHandler",
                      {AppDevice()},
                      [](DialogRig& rig) { rig.dlg.OnStartUpdate(); },
                      {}},
        WhileOpenCase{"UpdateRunCalledDirectly",
                      {AppDevice()},
                      [](DialogRig& rig) { rig.dlg.UpdateAppDevice(0); },
                      {}},
        WhileOpenCase{
            "BrowseHandler", {AppDevice()}, [](DialogRig& rig) { rig.dlg.OnBrowse(); }, {}},
        WhileOpenCase{"ScanThenBrowseHandler",
                      {AppDevice()},
                      [](DialogRig& rig) {
                          ASSERT_TRUE(rig.btnScanDevice.Click());
                          rig.dlg.OnBrowse();
                      },
                      {"Scan Done, and Got 1 device(s)."}},
        WhileOpenCase{"DropAnImage",
                      {AppDevice()},
                      [](DialogRig& rig) {
                          EXPECT_FALSE(rig.dlg.CanAcceptDrop(TestFile("drop.bin")));
                          EXPECT_FALSE(
                              rig.dlg.OnDropFile(WriteImage("drop.bin", kImageLength, kTern13)));
                      },
                      {"Dropped file ignored: the file dialog \"Please Select 1 Bin File.\" is "
                       "open."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogFileDialogOpen, ScanningMeanwhileChecksAgainstTheNewSelection) {
    DialogRig rig({AppDevice(kTern12)});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    // The Tern first listed would refuse a Wren image; a Wren is plugged in instead.
    rig.bus.Controller(0).Unplug();
    rig.bus.AddController(AppDevice(kWren12));
    rig.windows.SetWhileOpen([&] { ASSERT_TRUE(rig.btnScanDevice.Click()); });
    const std::filesystem::path image = WriteImage("wren.bin", kImageLength, kWren13);

    rig.Browse(image);

    EXPECT_THAT(rig.windows.Boxes(), IsEmpty());
    EXPECT_THAT(rig.comboDevice.Texts(), ElementsAre("Wren V1.4"));
    EXPECT_TRUE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_TRUE(rig.btnBrowse.IsWindowEnabled());
    EXPECT_EQ(rig.editBinPath.GetWindowText(), image.string());
    EXPECT_EQ(rig.dlg.BinName(), "Wren V1.5");
}

TEST(DialogFileDialogOpen, ASelectionChangedMeanwhileDecidesTheRules) {
    DialogRig rig({AppDevice(), BootloaderDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.windows.SetWhileOpen([&] { ASSERT_TRUE(rig.comboDevice.UserSelect(1)); });
    rig.windows.QueueBoxAnswer(kConfirmButton);

    rig.Browse(WriteImage("new.bin", kImageLength, kTern13));

    // The bootloader rules: a confirmation, which the application device never asks for.
    ASSERT_EQ(rig.windows.Boxes().size(), 1u);
    EXPECT_EQ(rig.windows.Boxes()[0].caption, "ATTENTION");
    EXPECT_TRUE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.editFwVersion.GetWindowText(), "Unknown ver @ bl-code");
}

// With the list emptied meanwhile, the file itself is still checked first.
TEST(DialogFileDialogOpen, AnEmptiedListStillReportsAFileFaultFirst) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.bus.Controller(0).Unplug();
    rig.windows.SetWhileOpen([&] { ASSERT_TRUE(rig.btnScanDevice.Click()); });
    const std::size_t rowsBefore = rig.log.RowCount();

    rig.Browse(WriteImage("short.bin", 8261, kTern13));

    EXPECT_THAT(rig.RowsFrom(rowsBefore),
                ElementsAre(LogRow(0, "Scan Done, and Got 0 device(s)."),
                            LogRow(2, "Selected firmware is not  support KORVAN device.")));
    EXPECT_THAT(rig.windows.Boxes(), IsEmpty());
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
}

struct EndingCase {
    const char* name;
    std::function<bool(CTavelinDlg&)> request;

    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class DialogFileDialogEnding : public ::testing::TestWithParam<EndingCase> {};

// The window may go while the file dialog is open: the dialog is cancelled with it, and the
// file the user had picked is not checked, so no box opens on a window that is going.
TEST_P(DialogFileDialogEnding, CancelsTheFileDialogAndSkipsTheCheck) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    const std::size_t rowsBefore = rig.log.RowCount();
    bool granted = false;
    rig.windows.SetWhileOpen([&] { granted = GetParam().request(rig.dlg); });

    rig.Browse(WriteImage("same.bin", kImageLength, kTern12));  // would be refused with a box

    EXPECT_TRUE(granted);
    EXPECT_EQ(rig.windows.FileDialogCancels(), 1);
    EXPECT_THAT(rig.windows.Boxes(), IsEmpty());
    EXPECT_THAT(rig.RowsFrom(rowsBefore), IsEmpty());
    EXPECT_EQ(rig.dlg.BinPath(), std::nullopt);
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_FALSE(rig.dlg.IsBrowsing());
    EXPECT_TRUE(rig.windows.ScriptUsedUp());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DialogFileDialogEnding,
    ::testing::Values(EndingCase{"CloseBox", [](CTavelinDlg& dlg) { return dlg.OnClose(); }},
                      EndingCase{
                          "StopSignal",
                          [](CTavelinDlg& dlg) { return dlg.OnStopRequest("Stop refused."); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogFileDialogEnding, ACloseWithoutAFileDialogCancelsNothing) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.Browse(WriteImage("new.bin", kImageLength, kTern13));

    EXPECT_TRUE(rig.dlg.OnClose());
    EXPECT_TRUE(rig.dlg.OnStopRequest("Stop refused."));

    EXPECT_EQ(rig.windows.FileDialogCancels(), 0);
    EXPECT_THAT(rig.calls.Entries(), Not(Contains("windows.CancelFileDialog()")));
    // Asking changes nothing: the accepted image stays for as long as the window does.
    EXPECT_TRUE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_TRUE(rig.btnBrowse.IsWindowEnabled());
}

}  // namespace
}  // namespace tavelin::dialog_test
