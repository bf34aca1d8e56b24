// SPDX-License-Identifier: Apache-2.0
// The help dialog on its template and its link: texts, tooltip, size, opening by key and by
// mouse, colours, and every way of ending it.
#include "ui/win32/c_help_dlg.h"

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/win32/wide_text.h"
#include "ui/help_url.h"
#include "ui/win32/c_hyperlink.h"
#include "ui/win32/dialog_script.h"
#include "ui/win32/win32_window_services.h"
#include "win32res/resource_ids.h"

namespace tavelin::ui::win32 {
namespace {

using testing::DialogScript;
using testing::FailIfStillOpen;
using testing::FocusIn;
using testing::PostKey;
using testing::TextOf;

// Drives the help dialog through its real message loop and checks its texts, layout, colours,
// input handling and closing. Each test hands Show a list of steps; they run inside the modal
// dialog, post input and copy results into locals, which are checked once Show has returned.
// Opened addresses are recorded in m_opened instead of being launched, so a test can count them. A
// step that looks at the effect of posted input must come after the step that posted it.
constexpr ColorRef kLightBlue = Rgb(0, 196, 255);
constexpr ColorRef kPurple = Rgb(128, 0, 128);
const std::wstring kWideHelpUrl = tavelin::win32::WideFromUtf8(HelpUrl);

HWND LinkOf(HWND dialog) {
    return ::GetDlgItem(dialog, IDC_HELP_LINK);
}

// Works only for a dialog whose link control has a CHyperlink attached, because the result of
// FromWindow is dereferenced at once.
const CHyperlink& Link(HWND dialog) {
    return *CHyperlink::FromWindow(LinkOf(dialog));
}

std::wstring TooltipText(HWND dialog) {
    wchar_t buffer[256] = {};
    TOOLINFOW tool{};
    // The size of the structure without its last member, which older versions of the common
    // controls accept as well.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = dialog;
    // A tooltip finds its tool by the pair of hwnd and uId, so both must match what the link
    // registered: the dialog and the link's window handle.
    tool.uId = reinterpret_cast<UINT_PTR>(LinkOf(dialog));
    tool.lpszText = buffer;
    ::SendMessageW(Link(dialog).Tooltip(), TTM_GETTEXTW, std::size(buffer),
                   reinterpret_cast<LPARAM>(&tool));
    return buffer;
}

// The child's rectangle in its parent's client coordinates. The two corners of the RECT are mapped
// as two points, hence the count of 2.
RECT ChildRect(HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The link text's extent in a 24-point upright face of normal weight, measured on its own.
SIZE TextExtentIn24PointKai(HWND link) {
    HDC dc = ::GetDC(link);
    // 240 tenths of a point, with 720 tenths to the inch: at 96 dots per inch this gives -32. The
    // negative sign asks for a character height instead of a cell height.
    const int height = -(::GetDeviceCaps(dc, LOGPIXELSY) * 240 / 720);
    HFONT font = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0,
                               0, 0, L"楷體");
    const HGDIOBJ old = ::SelectObject(dc, font);
    const std::wstring text = tavelin::win32::WideFromUtf8(CHelpDlg::kLinkText);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::ReleaseDC(link, dc);
    return extent;
}

// Holds the owner window, the services under test and the list of opened addresses. A fresh
// fixture is made for each test, but several Show calls within one test share m_opened.
class HelpDialogTest : public ::testing::Test {
  protected:
    // An owner in the screen's top left corner: the dialog centres over it, away from where
    // the pointer rests (the screen's middle), so the real pointer never hovers the link.
    void SetUp() override {
        m_owner = ::CreateWindowExW(0, L"Static", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150,
                                    nullptr, nullptr, nullptr, nullptr);
        m_services.SetOwner(m_owner);
    }
    void TearDown() override { ::DestroyWindow(m_owner); }

    // Shows the dialog, runs the steps and returns when it has closed. The hook refers to the
    // script on this call's stack, so tests open the dialog through Show, which sets a new hook
    // each time.
    void Show(std::string_view leadIn, std::vector<DialogScript::Step> steps) {
        DialogScript script(std::move(steps));
        m_services.SetDialogShownHook([&](HWND dialog, DialogKind kind) {
            EXPECT_EQ(kind, DialogKind::Help);
            script.Start(dialog);
        });
        m_services.ShowHelpDialog(leadIn);
    }

    HWND m_owner = nullptr;
    std::vector<std::string> m_opened;
    Win32WindowServices m_services{
        nullptr, [this](const std::string& address) { m_opened.push_back(address); }};
};

TEST_F(HelpDialogTest, ShowsLeadInLinkAndTooltip) {
    for (const char* leadIn :
         {"If the update failure,", "If more than 2 unknown devices are detected,"}) {
        std::wstring title, tip, link, tooltip;
        ColorRef colour = 0;
        bool ownerDisabled = false;
        Show(leadIn, {[&](HWND dialog) {
                          title = TextOf(dialog);
                          tip = TextOf(::GetDlgItem(dialog, IDC_HELP_TIP));
                          link = TextOf(LinkOf(dialog));
                          tooltip = TooltipText(dialog);
                          colour = Link(dialog).CurrentTextColor();
                          // Read while the dialog is open; the check after the loop shows that the
                          // owner is enabled again once it has closed.
                          ownerDisabled = ::IsWindowEnabled(m_owner) == FALSE;
                          ::PostMessageW(::GetDlgItem(dialog, IDC_HELP_CLOSE), BM_CLICK, 0, 0);
                      },
                      FailIfStillOpen("Close")});
        EXPECT_EQ(title, L"Help");
        EXPECT_EQ(tip, tavelin::win32::WideFromUtf8(leadIn));
        EXPECT_EQ(link, L"please click here for more information");
        EXPECT_EQ(tooltip, L"Link To " + kWideHelpUrl);
        EXPECT_EQ(colour, kLightBlue);
        EXPECT_TRUE(ownerDisabled) << "modal to its owner";
    }
    EXPECT_TRUE(::IsWindowEnabled(m_owner));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(HelpDialogTest, LinkIsItsTextIn24PointsPlus6PxAroundCentredOnItsSlot) {
    RECT link{};
    // Left, top, right and bottom in dialog units: a slot 361 wide and 18 high at 7, 31.
    // MapDialogRect turns it into pixels for this dialog's font, so it has to run while the dialog
    // exists.
    RECT slot{7, 31, 7 + 361, 31 + 18};
    SIZE extent{};
    Show(CHelpDlg::kDefaultTip, {[&](HWND dialog) {
             link = ChildRect(LinkOf(dialog));
             ::MapDialogRect(dialog, &slot);
             extent = TextExtentIn24PointKai(LinkOf(dialog));
             ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
         }});
    // 6 pixels on each side add 12 to the width and to the height.
    EXPECT_EQ(link.right - link.left, extent.cx + 12);
    EXPECT_EQ(link.bottom - link.top, extent.cy + 12);
    // Across, the link keeps the slot's left edge; only its height is centred. The sums compared
    // below are twice the middles, so a difference of 2 is one pixel.
    EXPECT_EQ(link.left, slot.left);
    // Two centrings, each halving truncated: at most a pixel off the slot's middle.
    EXPECT_LE(std::abs((link.top + link.bottom) - (slot.top + slot.bottom)), 2);
}

TEST_F(HelpDialogTest, SpaceAndEnterOnTheLinkOpenItOnceEachAndKeepTheDialogOpen) {
    std::vector<std::size_t> openedAt;
    std::vector<ColorRef> colours;
    Show(CHelpDlg::kDefaultTip, {[&](HWND dialog) {
                                     ::SetFocus(LinkOf(dialog));
                                     PostKey(LinkOf(dialog), VK_SPACE);
                                 },
                                 [&](HWND dialog) {
                                     // Space has been fully handled by now, key down and key up
                                     // together, so a count of 1 means that the pair opened the
                                     // address once.
                                     openedAt.push_back(m_opened.size());
                                     // The colour is read after the first opening, when the link
                                     // has already turned from light blue to purple.
                                     colours.push_back(Link(dialog).CurrentTextColor());
                                     PostKey(LinkOf(dialog), VK_RETURN);
                                 },
                                 [&](HWND dialog) {
                                     openedAt.push_back(m_opened.size());
                                     EXPECT_TRUE(Link(dialog).IsVisited());
                                     PostKey(LinkOf(dialog), VK_ESCAPE);
                                 },
                                 FailIfStillOpen("Escape")});
    // The second entry is recorded by the step after Enter, and that step could run only because
    // the dialog was still open.
    EXPECT_EQ(openedAt, (std::vector<std::size_t>{1, 2})) << "Enter did not close the dialog";
    EXPECT_EQ(colours, std::vector<ColorRef>{kPurple});
    EXPECT_EQ(m_opened, (std::vector<std::string>{std::string(HelpUrl), std::string(HelpUrl)}));

    // A new showing starts unvisited.
    ColorRef again = 0;
    Show(CHelpDlg::kDefaultTip, {[&](HWND dialog) {
             again = Link(dialog).CurrentTextColor();
             ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_EQ(again, kLightBlue);
}

TEST_F(HelpDialogTest, AClickOpensWhenReleasedOverTheLinkAndTakesTheFocus) {
    bool focused = false;
    std::size_t afterInside = 0;
    Show(CHelpDlg::kDefaultTip,
         {[&](HWND dialog) {
              // The point 2, 2 is in the link's client coordinates and lies inside it. The later
              // release at -50, -50 lies outside, and the link has to read those coordinates as
              // signed.
              HWND link = LinkOf(dialog);
              ::PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
              ::PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
          },
          [&](HWND dialog) {
              // Taken before the second press is posted: 1 here and still 1 at the end means that
              // the release outside added nothing.
              afterInside = m_opened.size();
              focused = ::GetFocus() == LinkOf(dialog);
              // Pressed on the link, released away from it: no opening.
              HWND link = LinkOf(dialog);
              ::PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
              ::PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(-50, -50));
          },
          [&](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(afterInside, 1u);
    EXPECT_TRUE(focused);
    EXPECT_EQ(m_opened.size(), 1u);
}

TEST_F(HelpDialogTest, ALinkTakesItsParentsFontAtItsFirstDrawingOnly) {
    LOGFONTW parent{};
    LOGFONTW beforeDrawing{};
    LOGFONTW afterDrawing{};
    LOGFONTW afterSetting{};
    Show(CHelpDlg::kDefaultTip, {[&](HWND dialog) {
             const auto font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
             ::GetObjectW(font, sizeof(parent), &parent);
             // A second link object, put on the tip text so that the dialog's own link is left
             // alone. Its font is described three times: after setting it, after the first
             // drawing, and after setting and drawing again. The expected order is Courier New,
             // the dialog's font, Courier New. RDW_UPDATENOW makes each drawing finish before the
             // next line reads the font.
             CHyperlink probe(nullptr);  // m_bUseParentFont is on by default
             ASSERT_TRUE(probe.SubclassDlgItem(dialog, IDC_HELP_TIP));
             probe.SetLinkFont(L"Courier New", 40, true, false);
             beforeDrawing = probe.LinkFontDescription();
             ::RedrawWindow(probe.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
             afterDrawing = probe.LinkFontDescription();
             probe.SetLinkFont(L"Courier New", 40, true, false);
             ::RedrawWindow(probe.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
             afterSetting = probe.LinkFontDescription();
             ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_EQ(std::wstring(beforeDrawing.lfFaceName), L"Courier New");
    EXPECT_EQ(std::wstring(afterDrawing.lfFaceName), parent.lfFaceName);
    EXPECT_EQ(afterDrawing.lfHeight, parent.lfHeight);
    EXPECT_EQ(afterDrawing.lfItalic, parent.lfItalic);
    // Compares only bold against not bold: weights of 0 and 400 count as equal, since neither is
    // above FW_NORMAL.
    EXPECT_EQ(afterDrawing.lfWeight > FW_NORMAL, parent.lfWeight > FW_NORMAL);
    EXPECT_EQ(std::wstring(afterSetting.lfFaceName), L"Courier New") << "taken once only";
    EXPECT_EQ(afterSetting.lfHeight, 40);
}

TEST_F(HelpDialogTest, EveryWayOfEndingItEndsIt) {
    struct Case {
        const char* name;
        DialogScript::Step end;
    };
    const std::vector<Case> cases = {
        {"Close", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDC_HELP_CLOSE), BM_CLICK, 0, 0); }},
        {"Enter on Close", [](HWND d) { PostKey(::GetDlgItem(d, IDC_HELP_CLOSE), VK_RETURN); }},
        {"Escape", [](HWND d) { PostKey(FocusIn(d), VK_ESCAPE); }},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        bool closeHadFocus = false;
        Show(CHelpDlg::kDefaultTip, {[&](HWND d) {
                                         // Read before the ending is posted: Close must hold the
                                         // focus from the start, in every case.
                                         closeHadFocus =
                                             ::GetFocus() == ::GetDlgItem(d, IDC_HELP_CLOSE);
                                         c.end(d);
                                     },
                                     FailIfStillOpen(c.name)});
        EXPECT_TRUE(closeHadFocus) << c.name;
    }
    // Checked after all four endings, so none of them, Enter included, may open the address.
    EXPECT_TRUE(m_opened.empty());
}

}  // namespace
}  // namespace tavelin::ui::win32
