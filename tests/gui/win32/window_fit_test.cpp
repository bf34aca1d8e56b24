// SPDX-License-Identifier: Apache-2.0
// The main window as it opens on the screen it is run on, and after a move to a monitor of
// another scale. CTest runs it on Wine virtual desktops of several sizes and scales, named in
// TAVELIN_WINE_DESKTOP (WxH) and TAVELIN_WINE_DPI; the test first holds the screen to them.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/win32/main_dialog.h"
#include "resource_ids.h"
#include "ui/win32/system_fonts.h"

namespace tavelin::gui::win32 {
namespace {

constexpr int kTemplatePoints = 16;
constexpr int kPointsPerInch = 72;
constexpr int kDefaultDpi = 96;
constexpr int kKaiHeight = 28;
constexpr int kTimeColumn = 120;
constexpr int kMessageColumn = 880;

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::wstring ClassName(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::string Describe(HWND control) {
    wchar_t text[64] = {};
    ::GetWindowTextW(control, text, 64);
    std::string name = std::to_string(::GetDlgCtrlID(control)) + " ";
    for (const wchar_t c : std::wstring(ClassName(control)) + L" \"" + text + L"\"")
        name += static_cast<char>(c < 128 ? c : '?');
    return name;
}

RECT InParent(HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool Inside(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

RECT WorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

LONG FontHeight(HWND control) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font),
                 &font);
    return font.lfHeight;
}

int ColumnWidth(HWND list, int column) {
    return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
}

// The whole frame inside the work area, every control inside the client area, no two shown
// controls over each other, the three buttons shown.
void ExpectFitted(HWND window) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    EXPECT_TRUE(Inside(WorkArea(window), frame))
        << frame.left << "," << frame.top << " " << frame.right << "," << frame.bottom;
    RECT client{};
    ::GetClientRect(window, &client);
    const std::vector<HWND> children = Children(window);
    for (HWND a : children) {
        EXPECT_TRUE(Inside(client, InParent(a))) << Describe(a);
        for (HWND b : children) {
            if (a < b && ::IsWindowVisible(a) && ::IsWindowVisible(b)) {
                EXPECT_FALSE(Overlap(InParent(a), InParent(b)))
                    << Describe(a) << " over " << Describe(b);
            }
        }
    }
    for (const int button : {IDC_SCAN_DEVICE, IDC_BROWSE, IDC_START_UPDATE}) {
        HWND control = ::GetDlgItem(window, button);
        EXPECT_TRUE(::IsWindowVisible(control)) << button;
        const RECT rect = InParent(control);
        EXPECT_GT(rect.right - rect.left, 0) << button;
        EXPECT_GT(rect.bottom - rect.top, 0) << button;
    }
}

// The fonts and the log's columns all made for the same dpi.
void ExpectFontsFor(const MainDialog& host, UINT dpi) {
    const int scale = static_cast<int>(dpi);
    EXPECT_EQ(FontHeight(host.Item(IDC_SCAN_DEVICE)),
              -::MulDiv(kTemplatePoints, scale, kPointsPerInch));
    EXPECT_EQ(FontHeight(host.Item(IDC_MSG_LIST)), ::MulDiv(kKaiHeight, scale, kDefaultDpi));
    EXPECT_EQ(ColumnWidth(host.Item(IDC_MSG_LIST), 0), ::MulDiv(kTimeColumn, scale, kDefaultDpi));
    EXPECT_GE(ColumnWidth(host.Item(IDC_MSG_LIST), 1),
              ::MulDiv(kMessageColumn, scale, kDefaultDpi));
}

INT_PTR CALLBACK BareDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The screen is the one CTest asked Wine for: otherwise every run would test the same.
TEST(WindowFit, RunsOnTheAskedScreen) {
    const MainDialog host(::GetModuleHandleW(nullptr));
    if (const auto dpi = Environment("TAVELIN_WINE_DPI")) {
        EXPECT_EQ(ui::win32::MonitorDpi(host.Window()), static_cast<UINT>(std::stoi(*dpi)));
    }
    if (const auto desktop = Environment("TAVELIN_WINE_DESKTOP")) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(::MonitorFromWindow(host.Window(), MONITOR_DEFAULTTONEAREST), &info);
        const RECT& m = info.rcMonitor;
        EXPECT_EQ(std::to_string(m.right - m.left) + "x" + std::to_string(m.bottom - m.top),
                  *desktop);
    }
}

TEST(WindowFit, OpensCentredOnTheWorkAreaWithEveryControlInside) {
    MainDialog host(::GetModuleHandleW(nullptr));
    ::ShowWindow(host.Window(), SW_SHOWNOACTIVATE);
    ExpectFitted(host.Window());
    RECT frame{};
    ::GetWindowRect(host.Window(), &frame);
    const RECT work = WorkArea(host.Window());
    EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1);
    EXPECT_LE(std::abs((frame.top - work.top) - (work.bottom - frame.bottom)), 1);
    ExpectFontsFor(host, host.FontDpi());
}

// Where the template's window fits, each control is where the dialog manager puts it (but
// for the path label, widened to its text, and the path box after it); where it does not, the
// window fills the work area on the side without room and the log gives way.
TEST(WindowFit, TemplateLayoutWhereItFitsElseTheLogGivesWay) {
    MainDialog host(::GetModuleHandleW(nullptr));
    HWND bare =
        ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TAVELIN_DIALOG),
                             nullptr, &BareDialogProc, 0);
    ASSERT_NE(bare, nullptr);
    RECT wanted{};
    ::GetClientRect(bare, &wanted);
    RECT manager{};
    ::GetWindowRect(bare, &manager);
    const RECT work = WorkArea(host.Window());
    RECT frame{};
    ::GetWindowRect(host.Window(), &frame);
    // The system cuts a window to the screen at creation: compared by the template's units.
    RECT units{0, 0, 355, 211};
    ::MapDialogRect(bare, &units);
    const bool fits =
        units.right + (manager.right - manager.left) - wanted.right <= work.right - work.left &&
        units.bottom + (manager.bottom - manager.top) - wanted.bottom <= work.bottom - work.top;
    if (fits && host.FontDpi() == ui::win32::MonitorDpi(host.Window())) {
        RECT client{};
        ::GetClientRect(host.Window(), &client);
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);
        for (const int id : {IDC_MSG_LIST, IDC_SCAN_DEVICE, IDC_DEVICE_LIST, IDC_BROWSE,
                             IDC_START_UPDATE, IDC_FW_VERSION, IDC_PROGRESS, IDC_BUILTIN_BIN}) {
            const RECT ours = InParent(host.Item(id));
            const RECT theirs = InParent(::GetDlgItem(bare, id));
            EXPECT_EQ(ours.left, theirs.left) << id;
            EXPECT_EQ(ours.top, theirs.top) << id;
            EXPECT_EQ(ours.right, theirs.right) << id;
            EXPECT_EQ(ours.bottom, theirs.bottom) << id;
        }
        const RECT path = InParent(host.Item(IDC_BIN_PATH));
        EXPECT_EQ(path.right, InParent(::GetDlgItem(bare, IDC_BIN_PATH)).right);
    } else {
        const bool fillsWidth = frame.right - frame.left == work.right - work.left;
        const bool fillsHeight = frame.bottom - frame.top == work.bottom - work.top;
        EXPECT_TRUE(fillsWidth || fillsHeight);
        const RECT log = InParent(host.Item(IDC_MSG_LIST));
        const RECT logThere = InParent(::GetDlgItem(bare, IDC_MSG_LIST));
        EXPECT_TRUE(log.right - log.left < logThere.right - logThere.left ||
                    log.bottom - log.top < logThere.bottom - logThere.top);
    }
    ::DestroyWindow(bare);
}

// As Windows suggests it: the frame scaled by the ratio of the two dpi, from its top left.
RECT Suggested(HWND window, UINT from, UINT to) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const auto scale = [&](LONG length) {
        return ::MulDiv(length, static_cast<int>(to), static_cast<int>(from));
    };
    return {frame.left, frame.top, frame.left + scale(frame.right - frame.left),
            frame.top + scale(frame.bottom - frame.top)};
}

// Down to 96 dpi from a larger scale the suggestion always has room; up from 96 to 144 it
// may not, and the window is kept inside the work area.
TEST(WindowFit, MovedToAMonitorOfAnotherScaleTheFontsColumnsAndLayoutFollow) {
    MainDialog host(::GetModuleHandleW(nullptr));
    ::ShowWindow(host.Window(), SW_SHOWNOACTIVATE);
    const UINT from = ui::win32::MonitorDpi(host.Window());
    const UINT to = from == kDefaultDpi ? 144 : kDefaultDpi;
    RECT suggested = Suggested(host.Window(), from, to);
    ::SendMessageW(host.Window(), WM_DPICHANGED, MAKEWPARAM(to, to),
                   reinterpret_cast<LPARAM>(&suggested));

    ExpectFitted(host.Window());
    ExpectFontsFor(host, host.FontDpi());
    RECT frame{};
    ::GetWindowRect(host.Window(), &frame);
    if (to == kDefaultDpi) {
        EXPECT_EQ(host.FontDpi(), to);
        EXPECT_EQ(frame.left, suggested.left);
        EXPECT_EQ(frame.top, suggested.top);
        EXPECT_EQ(frame.right, suggested.right);
        EXPECT_EQ(frame.bottom, suggested.bottom);
    } else {
        EXPECT_LE(host.FontDpi(), to);
        EXPECT_GT(host.FontDpi(), from);
    }
}

}  // namespace
}  // namespace tavelin::gui::win32
