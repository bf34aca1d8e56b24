// SPDX-License-Identifier: Apache-2.0
// The main window on its real controls, driven as a user drives it: clicks on the buttons,
// a choice in the device list, a file dropped on the window. Boxes and the help dialog are
// the real ones, inspected and answered through the services' hook; the file dialog is
// answered through its seam.

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../app/dialog/dialog_rig.h"
#include "base/win32/wide_text.h"
#include "gui/win32/main_dialog.h"
#include "resource_ids.h"
#include "ui/help_url.h"
#include "ui/win32/win32_message_pump.h"
#include "ui/win32/win32_window_services.h"

namespace tavelin::gui::win32 {
namespace {

using dialog_test::AppDevice;
using dialog_test::kImageLength;
using dialog_test::kTern13;
using dialog_test::LogRow;
using dialog_test::Row;
using dialog_test::WriteImage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::win32::DialogKind;

const IdentityBlock kTern11 = dialog_test::Block(0xE0, 0xC2, 0x11);

std::string Text(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return tavelin::win32::Utf8FromWide(text);
}

void PumpPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// A box or dialog as it was on screen.
struct Shown {
    DialogKind kind;
    std::string caption;
    std::vector<std::string> texts;       // its static texts, in window order
    COLORREF messageColor = CLR_INVALID;  // what the longest static is painted in
};

Shown Inspect(HWND dialog, DialogKind kind) {
    Shown shown{kind, Text(dialog), {}};
    HWND longest = nullptr;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        ::GetClassNameW(child, name, 32);
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if (std::wstring(name) != L"Static" || (style & SS_TYPEMASK) == SS_ICON ||
            Text(child).empty())
            continue;
        shown.texts.push_back(Text(child));
        if (longest == nullptr || Text(child).size() > Text(longest).size()) longest = child;
    }
    if (longest != nullptr) {
        HDC dc = ::GetDC(longest);
        ::SetTextColor(dc, RGB(1, 2, 3));
        ::SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(longest));
        shown.messageColor = ::GetTextColor(dc);
        ::ReleaseDC(longest, dc);
    }
    return shown;
}

class WindowRig {
  public:
    explicit WindowRig(std::vector<sim::DeviceConfig> devices)
        : bus(dialog_test::VirtualScenario(std::move(devices)), clock),
          windows([this](HWND, const ui::FileOpenRequest&) { return std::exchange(nextFile, {}); },
                  [this](const std::string& address) { opened.push_back(address); }),
          host(::GetModuleHandleW(nullptr)),
          dlg(host.Controls(),
              DialogServices{windows, bus, clock, pump, Diagnostics{debug, trace}}) {
        windows.SetOwner(host.Window());
        windows.SetDialogShownHook([this](HWND dialog, DialogKind kind) { OnShown(dialog, kind); });
        (void)dlg.OnInitDialog();
        host.Show(dlg);
    }
    // A click reaches only an enabled button, as with the mouse.
    bool Click(int id) {
        HWND button = host.Item(id);
        if (!::IsWindowEnabled(button)) return false;
        ::SendMessageW(button, BM_CLICK, 0, 0);
        return true;
    }
    // The user picks an entry of the device list.
    void Choose(int position) {
        HWND combo = host.Item(IDC_DEVICE_LIST);
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
        ::SendMessageW(host.Window(), WM_COMMAND, MAKEWPARAM(IDC_DEVICE_LIST, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(combo));
    }
    void Browse(const std::filesystem::path& file) {
        nextFile = file;
        ASSERT_TRUE(Click(IDC_BROWSE));
    }
    void Drop(const std::filesystem::path& file) const;

    [[nodiscard]] std::vector<Row> RowsFrom(int first) const;
    [[nodiscard]] int RowCount() { return host.ListView().RowCount(); }
    [[nodiscard]] bool Enabled(int id) const { return ::IsWindowEnabled(host.Item(id)) != FALSE; }
    [[nodiscard]] std::string ItemText(int id) const { return Text(host.Item(id)); }

    VirtualClock clock;
    sim::SimBus bus;
    std::optional<std::filesystem::path> nextFile;
    std::vector<std::string> opened;
    ui::win32::Win32WindowServices windows;
    ui::win32::Win32MessagePump pump;
    RecordingDiagSink debug;
    RecordingDiagSink trace;
    MainDialog host;
    CTavelinDlg dlg;
    std::vector<Shown> shown;

  private:
    void OnShown(HWND dialog, DialogKind kind);
};

// Every modal box is answered with its default button, as Enter would; the help dialog's
// link is first pressed with the Space key; a notice stays open, as it would for a user.
void WindowRig::OnShown(HWND dialog, DialogKind kind) {
    shown.push_back(Inspect(dialog, kind));
    if (kind == DialogKind::Notice) return;
    if (kind == DialogKind::Help) {
        HWND link = ::GetDlgItem(dialog, IDC_HELP_LINK);
        ::PostMessageW(link, WM_KEYDOWN, VK_SPACE, 0);
        ::PostMessageW(link, WM_KEYUP, VK_SPACE, 0);
    }
    const LRESULT defId = ::SendMessageW(dialog, DM_GETDEFID, 0, 0);
    const int button = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
}

// The colours a row is painted in, asked the way the list asks its parent.
ui::item_color PaintedColors(HWND dialog, HWND list, int row) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr = NMHDR{list, IDC_MSG_LIST, static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    ::SendMessageW(dialog, WM_NOTIFY, IDC_MSG_LIST, reinterpret_cast<LPARAM>(&draw));
    EXPECT_EQ(::GetWindowLongPtrW(dialog, DWLP_MSGRESULT), CDRF_DODEFAULT);
    return ui::item_color{draw.clrTextBk, draw.clrText};
}

std::vector<Row> WindowRig::RowsFrom(int first) const {
    std::vector<Row> rows;
    auto& view = const_cast<MainDialog&>(host).ListView();
    for (int row = first; row < view.RowCount(); ++row) {
        rows.push_back(
            Row{view.CellText(row, 1), PaintedColors(host.Window(), view.Window(), row)});
    }
    return rows;
}

// What the shell sends when a file is dropped from Explorer.
void WindowRig::Drop(const std::filesystem::path& file) const {
    const std::wstring name = file.wstring();
    const std::size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(name.begin(), name.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    ::SendMessageW(host.Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

TEST(MainWindow, OpensTitledWithTheFirstRowAndOnlyScanReady) {
    WindowRig rig({AppDevice()});

    EXPECT_EQ(Text(rig.host.Window()), "KORVAN - F/W Update tools 1.0.1.18");
    EXPECT_THAT(rig.RowsFrom(0), ElementsAre(LogRow(4, "KORVAN - F/W Update tools 1.0.1.18")));
    EXPECT_TRUE(rig.Enabled(IDC_SCAN_DEVICE));
    EXPECT_TRUE(rig.Enabled(IDC_DEVICE_LIST));
    EXPECT_FALSE(rig.Click(IDC_BROWSE));
    EXPECT_FALSE(rig.Click(IDC_START_UPDATE));
    EXPECT_EQ(rig.ItemText(IDC_BIN_PATH), "");
    EXPECT_EQ(rig.ItemText(IDC_FW_VERSION), "");
    EXPECT_FALSE(::IsWindowVisible(rig.host.Item(IDC_BUILTIN_BIN)));
    EXPECT_FALSE(rig.Enabled(IDC_BUILTIN_BIN));

    wchar_t entry[64] = {};
    ::GetMenuStringW(::GetSystemMenu(rig.host.Window(), FALSE), IDM_ABOUTBOX, entry, 64,
                     MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(entry), L"&About Tavelin...");
    ::SendMessageW(rig.host.Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].kind, DialogKind::About);
    EXPECT_THAT(rig.shown[0].texts, ElementsAre("Tavelin, Version 1.0.1.11"));
}

TEST(MainWindow, ScanRefuseAcceptAndUpdateShowEveryStepInItsColours) {
    WindowRig rig({AppDevice()});
    const auto older = WriteImage("older.bin", kImageLength, kTern11);
    const auto newer = WriteImage("newer.bin", kImageLength, kTern13);

    ASSERT_TRUE(rig.Click(IDC_SCAN_DEVICE));
    ASSERT_EQ(::SendMessageW(rig.host.Item(IDC_DEVICE_LIST), CB_GETCOUNT, 0, 0), 1);
    rig.Choose(0);
    EXPECT_NE(rig.ItemText(IDC_FW_VERSION), "");
    ASSERT_TRUE(rig.Enabled(IDC_BROWSE));

    const int refusedFrom = rig.RowCount();
    rig.Browse(older);
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].caption, "Warning");
    EXPECT_EQ(rig.shown[0].messageColor, RGB(128, 0, 0));
    ASSERT_GE(rig.RowCount(), refusedFrom + 2);  // the warning's two lines, one time for both
    for (const Row& row : rig.RowsFrom(refusedFrom)) EXPECT_EQ(row.colors, LogRow(2, "").colors);
    EXPECT_EQ(rig.host.ListView().CellText(refusedFrom, 0),
              rig.host.ListView().CellText(refusedFrom + 1, 0));
    EXPECT_FALSE(rig.Enabled(IDC_START_UPDATE));

    rig.Browse(newer);
    EXPECT_EQ(rig.ItemText(IDC_BIN_PATH), newer.string());
    const int runFrom = rig.RowCount();
    ASSERT_TRUE(rig.Click(IDC_START_UPDATE));

    EXPECT_THAT(rig.RowsFrom(runFrom),
                ElementsAre(LogRow(0, "Do Erase"), LogRow(0, "Do Program"), LogRow(0, "Do Verify"),
                            LogRow(4, "Update Bin Done!")));
    ASSERT_EQ(rig.shown.size(), 2u);
    EXPECT_EQ(rig.shown[1].caption, "Tips");
    EXPECT_EQ(rig.shown[1].messageColor, RGB(0, 128, 0));
    HWND bar = rig.host.Item(IDC_PROGRESS);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    HWND list = rig.host.ListView().Window();
    const auto top = ::SendMessageW(list, LVM_GETTOPINDEX, 0, 0);
    const auto perPage = ::SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0);
    EXPECT_GE(top + perPage, rig.RowCount()) << "the newest row is out of view";
    EXPECT_TRUE(rig.Enabled(IDC_SCAN_DEVICE));
    EXPECT_FALSE(rig.Enabled(IDC_START_UPDATE));
}

TEST(MainWindow, FailedEraseOpensHelpWhoseLinkOpensOnceOnSpaceRelease) {
    sim::DeviceConfig device = AppDevice();
    device.faults.push_back({sim::FaultRule::Op::Write, 0x0444u});  // the erase command fails
    WindowRig rig({device});
    ASSERT_TRUE(rig.Click(IDC_SCAN_DEVICE));
    rig.Choose(0);
    rig.Browse(WriteImage("newer.bin", kImageLength, kTern13));

    ASSERT_TRUE(rig.Click(IDC_START_UPDATE));

    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].kind, DialogKind::Help);
    EXPECT_THAT(rig.shown[0].texts,  // the link, then the lead-in line above it
                ElementsAre("please click here for more information", "If the update failure,"));
    EXPECT_THAT(rig.opened, ElementsAre(std::string(ui::HelpUrl)));
    EXPECT_EQ(rig.RowsFrom(rig.RowCount() - 1),
              std::vector<Row>{LogRow(2, "Something error, Do Retry!")});
}

TEST(MainWindow, CloseDuringUpdateIsRefusedWithANoticeAndTheRunGoesOn) {
    WindowRig rig({AppDevice()});
    ASSERT_TRUE(rig.Click(IDC_SCAN_DEVICE));
    rig.Choose(0);
    rig.Browse(WriteImage("newer.bin", kImageLength, kTern13));
    // Queued now, handled by the run's own message pumping.
    ::PostMessageW(rig.host.Window(), WM_CLOSE, 0, 0);

    ASSERT_TRUE(rig.Click(IDC_START_UPDATE));

    ASSERT_EQ(rig.shown.size(), 2u);
    EXPECT_EQ(rig.shown[0].kind, DialogKind::Notice);
    EXPECT_EQ(rig.shown[1].caption, "Tips");
    EXPECT_EQ(rig.RowsFrom(rig.RowCount() - 1), std::vector<Row>{LogRow(4, "Update Bin Done!")});
    EXPECT_FALSE(rig.host.HasEnded());
    ::SendMessageW(rig.host.Window(), WM_CLOSE, 0, 0);
    PumpPending();  // the close box's Cancel command is posted
    EXPECT_TRUE(rig.host.HasEnded());
}

TEST(MainWindow, DroppedImageIsChosenAsThroughBrowse) {
    WindowRig rig({AppDevice()});
    ASSERT_TRUE(rig.Click(IDC_SCAN_DEVICE));
    rig.Choose(0);
    const auto newer = WriteImage("dropped.bin", kImageLength, kTern13);

    rig.Drop(newer);

    EXPECT_EQ(rig.ItemText(IDC_BIN_PATH), newer.string());
    EXPECT_TRUE(rig.Enabled(IDC_START_UPDATE));
    EXPECT_THAT(rig.shown, IsEmpty());
}

}  // namespace
}  // namespace tavelin::gui::win32
