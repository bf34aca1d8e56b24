// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/c_tavelin_dlg.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_rig.h"

namespace tavelin::dialog_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct Image {
    std::size_t length = kImageLength;
    IdentityBlock identity = kTern13;
    bool missing = false;  // chosen, then gone before the check reads it
};

struct Box {
    std::string caption;
    std::string text;

    friend bool operator==(const Box&, const Box&) = default;
    friend void PrintTo(const Box& box, std::ostream* os) {
        *os << "{" << box.caption << ": \"" << box.text << "\"}";
    }
};

struct BrowseCase {
    const char* name;
    sim::DeviceConfig device;
    std::optional<Image> image;  // nullopt: the user cancels the file dialog
    std::vector<int> answers;    // the buttons that close the boxes, in order
    std::vector<Box> boxes;
    std::vector<std::string> logged;  // level-2 rows after the scan
    bool accepted;
    std::string binName;
};

std::vector<Box> Boxes(const ui::headless::HeadlessWindowServices& windows) {
    std::vector<Box> boxes;
    for (const auto& box : windows.Boxes()) boxes.push_back(Box{box.caption, box.text});
    return boxes;
}

class DialogBrowse : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(DialogBrowse, ChecksTheChosenFileAgainstTheSelectedDevice) {
    const BrowseCase& c = GetParam();
    DialogRig rig({c.device});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    const std::size_t firstRow = rig.log.RowCount();
    std::optional<std::filesystem::path> path;
    if (c.image) {
        path = WriteImage("image.bin", c.image->length, c.image->identity);
        if (c.image->missing) std::filesystem::remove(*path);
    }
    for (int answer : c.answers) rig.windows.QueueBoxAnswer(answer);
    rig.windows.QueueFileAnswer(path);

    ASSERT_TRUE(rig.btnBrowse.Click());

    EXPECT_EQ(Boxes(rig.windows), c.boxes);
    std::vector<Row> logged;
    for (const std::string& text : c.logged) logged.push_back(LogRow(2, text));
    EXPECT_THAT(rig.RowsFrom(firstRow), ElementsAreArray(logged));
    EXPECT_EQ(rig.btnStartUpdate.IsWindowEnabled(), c.accepted);
    EXPECT_TRUE(rig.btnBrowse.IsWindowEnabled());
    EXPECT_EQ(rig.dlg.BinPath(), path);
    EXPECT_EQ(rig.dlg.BinName(), c.binName);
    if (c.accepted) {
        const std::string shown = path->string();
        EXPECT_EQ(rig.editBinPath.GetWindowText(), shown);
        EXPECT_TRUE(rig.editBinPath.HasFocus());
        EXPECT_EQ(rig.editBinPath.SelStart(), static_cast<int>(shown.size()));
        EXPECT_EQ(rig.editBinPath.CaretShownAt(), static_cast<int>(shown.size()));
    } else {
        EXPECT_EQ(rig.editBinPath.GetWindowText(), "");
        EXPECT_FALSE(rig.editBinPath.HasFocus());
    }
    EXPECT_TRUE(rig.windows.ScriptUsedUp());
}

const char* const kWrongProductShown =
    "Warning! Selected firmware does not apply to the controller.\r\nPlease select the "
    "corresponding firmware.";
const char* const kSameShown =
    "Warning! Selected firmware version is the same as current firmware version.\r\nPlease "
    "select the newer firmware version.";
const char* const kConfirmTern13 =
    "Please CONFIRM whether to update to\"Tern V1.3?\"\r\n\r\nATTENTION! This update CANNOT be "
    "reverted after confirmation.";
constexpr int kCancelButton = 23;
constexpr int kConfirmButton = 24;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, DialogBrowse,
    ::testing::Values(
        BrowseCase{"Cancelled", AppDevice(), std::nullopt, {}, {}, {}, false, ""},
        BrowseCase{"FileGone",
                   AppDevice(),
                   Image{.missing = true},
                   {},
                   {},
                   {"Open BIN File FAIL, Please try again."},
                   false,
                   ""},
        BrowseCase{"EndsWithTheIdentityBlock",
                   AppDevice(),
                   Image{.length = 8261},
                   {},
                   {},
                   {"Selected firmware is not  support KORVAN device."},
                   false,
                   ""},
        BrowseCase{"BadMarkerForApplication",
                   AppDevice(),
                   Image{.identity = Block(0x00, 0xC2, 0x13)},
                   {},
                   {{"Warning",
                     "Warning!Selected firmware does not apply to the controller,\r\nPlease "
                     "select the corresponding firmware."}},
                   {"Warning!Selected firmware does not apply to the controller,",
                    " Please select the corresponding firmware."},
                   false,
                   ""},
        BrowseCase{"BadMarkerForBootloader",
                   BootloaderDevice(),
                   Image{.identity = Block(0x00, 0xC2, 0x13)},
                   {},
                   {{"Warning", "Selected firmware is not support KORVAN device."}},
                   {"Selected firmware is not support KORVAN device."},
                   false,
                   ""},
        BrowseCase{"OtherProduct",
                   AppDevice(),
                   Image{.identity = Block(0xE0, 0xC3, 0x13)},
                   {},
                   {{"Warning", kWrongProductShown}},
                   {"Warning! Selected firmware does not apply to the controller.",
                    " Please select the corresponding firmware."},
                   false,
                   "Wren V1.5"},
        BrowseCase{"NoLongerSupported",
                   AppDevice(Block(0xE0, 0xC6, 0x02)),
                   Image{.identity = Block(0xE0, 0xC6, 0x03)},
                   {},
                   {{"Warning",
                     "Warning! The selected version is NO LONGER SUPPORTED.\r\nPlease select the "
                     "newer firmware version."}},
                   {"Warning! The selected version is NO LONGER SUPPORTED.",
                    "Please select the newer firmware version."},
                   false,
                   "Korvan-VENTIQ-Wren V2-v0.3"},
        BrowseCase{"SameVersion",
                   AppDevice(Block(0xE0, 0xC5, 0x07)),
                   Image{.identity = Block(0xE0, 0xC5, 0x07)},
                   {},
                   {{"Warning", kSameShown}},
                   {"Warning! Selected firmware version is the same as current firmware version.",
                    "Please select the newer firmware version."},
                   false,
                   "Korvan-VENTIQ-Tern V2-v0.7"},
        BrowseCase{"OlderVersion",
                   AppDevice(Block(0xE0, 0xC2, 0x09)),
                   Image{.identity = Block(0xE0, 0xC2, 0x08)},
                   {},
                   {{"Warning",
                     "Warning! Selected firmware version is older than the current firmware "
                     "version.\r\nPlease select the newer firmware."}},
                   {"Warning! Selected firmware version is older than the current firmware "
                    "version.",
                    " Please select the newer firmware."},
                   false,
                   "Tern V0.8"},
        BrowseCase{"NewerVersion", AppDevice(), Image{}, {}, {}, {}, true, "Tern V1.3"},
        BrowseCase{"SiblingProductCode",
                   AppDevice(),
                   Image{.identity = Block(0xE0, 0x01, 0x13)},
                   {},
                   {},
                   {},
                   true,
                   "Tern V1.3"},
        BrowseCase{"BootloaderConfirmed",
                   BootloaderDevice(),
                   Image{},
                   {kConfirmButton},
                   {{"ATTENTION", kConfirmTern13}},
                   {},
                   true,
                   "Tern V1.3"},
        BrowseCase{"BootloaderCancelled",
                   BootloaderDevice(),
                   Image{},
                   {kCancelButton},
                   {{"ATTENTION", kConfirmTern13}},
                   {"Update to \"Tern V1.3\" was cancelled."},
                   false,
                   "Tern V1.3"},
        BrowseCase{"BootloaderBoxClosed",
                   BootloaderDevice(),
                   Image{},
                   {ui::kIdCancel},
                   {{"ATTENTION", kConfirmTern13}},
                   {"Update to \"Tern V1.3\" was cancelled."},
                   false,
                   "Tern V1.3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogBrowse, AsksForOneBinFileFromTheCurrentFolder) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    ASSERT_TRUE(rig.btnBrowse.Click());

    ASSERT_EQ(rig.windows.FileRequests().size(), 1u);
    const ui::FileOpenRequest& request = rig.windows.FileRequests()[0];
    EXPECT_EQ(request.title, "Please Select 1 Bin File.");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Bin Files");
    EXPECT_EQ(request.filters[0].pattern, "*.bin");
    EXPECT_EQ(request.filters[1].name, "All Files");
    EXPECT_EQ(request.filters[1].pattern, "*.*");
    EXPECT_EQ(request.startFolder, std::filesystem::current_path());
}

TEST(DialogBrowse, BoxesCarryTheirStylesAndColours) {
    DialogRig rig({AppDevice(), BootloaderDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.Browse(WriteImage("same.bin", kImageLength, kTern12));
    ASSERT_TRUE(rig.comboDevice.UserSelect(1));
    rig.windows.QueueBoxAnswer(kConfirmButton);
    rig.Browse(WriteImage("new.bin", kImageLength, kTern13));

    ASSERT_EQ(rig.windows.Boxes().size(), 2u);
    const auto& warning = rig.windows.Boxes()[0];
    EXPECT_EQ(warning.caption, "Warning");
    EXPECT_EQ(warning.style, 0x30u);
    EXPECT_EQ(warning.params.textColor, ui::Rgb(128, 0, 0));
    EXPECT_EQ(warning.params.customButtons, "");
    const auto& confirm = rig.windows.Boxes()[1];
    EXPECT_EQ(confirm.style, 0x20000130u);
    EXPECT_EQ(confirm.params.customButtons, "Cancel\nCONFIRM");
    EXPECT_EQ(confirm.params.textColor, 0x00800000u);
    EXPECT_EQ(confirm.params.backgroundColor, ui::kDefaultColor);
}

TEST(DialogBrowse, CancellingAfterAnAcceptedImageForgetsItButKeepsThePathShown) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    const std::filesystem::path path = WriteImage("new.bin", kImageLength, kTern13);
    rig.Browse(path);
    ASSERT_TRUE(rig.btnStartUpdate.IsWindowEnabled());

    ASSERT_TRUE(rig.btnBrowse.Click());  // and cancel

    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.dlg.BinPath(), std::nullopt);
    EXPECT_EQ(rig.editBinPath.GetWindowText(), path.string());
    EXPECT_TRUE(rig.btnBrowse.IsWindowEnabled());
}

TEST(DialogBrowse, AListEmptiedWhileTheFileDialogWasOpenRefusesTheFile) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    rig.bus.Controller(0).Unplug();
    // The file dialog has no owner: the user scans again while it is open.
    rig.windows.SetWhileOpen([&] { ASSERT_TRUE(rig.btnScanDevice.Click()); });
    const std::size_t rowsBefore = rig.log.RowCount();

    rig.Browse(WriteImage("new.bin", kImageLength, kTern13));

    EXPECT_THAT(
        rig.RowsFrom(rowsBefore),
        ElementsAre(LogRow(0, "Scan Done, and Got 0 device(s)."),
                    LogRow(2, "No device selected, please scan and select a device again.")));
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    // Nothing is selected now, so "Browse" stays off as a scan that found nothing leaves it.
    EXPECT_FALSE(rig.btnBrowse.IsWindowEnabled());
}

TEST(DialogDrop, ABinFileDroppedActsAsBrowseWithoutTheFileDialog) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    const std::filesystem::path path = WriteImage("drop.BIN", kImageLength, kTern13);

    EXPECT_TRUE(rig.dlg.CanAcceptDrop(path));
    EXPECT_TRUE(rig.dlg.OnDropFile(path));

    EXPECT_TRUE(rig.windows.FileRequests().empty());
    EXPECT_TRUE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.editBinPath.GetWindowText(), path.string());
    EXPECT_EQ(rig.dlg.BinPath(), path);
}

TEST(DialogDrop, ARefusedDropIsCheckedAndLoggedLikeBrowse) {
    DialogRig rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    const std::size_t rowsBefore = rig.log.RowCount();

    EXPECT_TRUE(rig.dlg.OnDropFile(WriteImage("same.bin", kImageLength, kTern12)));

    EXPECT_THAT(Boxes(rig.windows), ElementsAre(Box{"Warning", kSameShown}));
    EXPECT_EQ(rig.log.RowCount(), rowsBefore + 2);
    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_TRUE(rig.btnBrowse.IsWindowEnabled());
}

TEST(DialogDrop, IgnoredForOtherFilesAndWhileBrowseIsOffWithARowSayingWhy) {
    DialogRig rig({AppDevice()});
    const std::filesystem::path image = WriteImage("new.bin", kImageLength, kTern13);

    EXPECT_FALSE(rig.dlg.OnDropFile(image));  // nothing selected yet
    EXPECT_THAT(rig.RowsFrom(rig.log.RowCount() - 1),
                ElementsAre(LogRow(2, "Dropped file ignored: scan and select a device first.")));
    ASSERT_TRUE(rig.btnScanDevice.Click());
    const std::filesystem::path notes = TestFile("notes.txt");
    EXPECT_FALSE(rig.dlg.OnDropFile(notes));
    EXPECT_THAT(rig.RowsFrom(rig.log.RowCount() - 1),
                ElementsAre(LogRow(2, "Dropped file ignored: it is not a .bin file: " +
                                          notes.filename().string())));

    EXPECT_FALSE(rig.btnStartUpdate.IsWindowEnabled());
    EXPECT_EQ(rig.dlg.BinPath(), std::nullopt);
    EXPECT_THAT(rig.windows.Boxes(), IsEmpty());
}

}  // namespace
}  // namespace tavelin::dialog_test
