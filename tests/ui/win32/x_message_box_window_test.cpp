// SPDX-License-Identifier: Apache-2.0
// The warning, confirmation and result boxes as real dialogs: buttons and their numbers, the
// default button, Escape and the close box, colours, size, and the modeless notice.
#include "ui/win32/x_message_box_window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/win32/dialog_script.h"
#include "ui/win32/win32_window_services.h"

namespace tavelin::ui::win32 {
namespace {

using testing::DialogScript;
using testing::FailIfStillOpen;
using testing::FocusIn;
using testing::PostKey;
using testing::TextOf;

constexpr std::uint32_t kConfirmStyle = kXmbNoResourceCaptions | kMbDefButton2 | kMbIconExclamation;
constexpr std::uint32_t kMbIconInformation = 0x40;
constexpr ColorRef kDarkRed = Rgb(128, 0, 0);

XMsgBoxParams ConfirmParams() {
    XMsgBoxParams params;
    params.customButtons = "Cancel\nCONFIRM";
    params.textColor = kDarkRed;
    return params;
}

RECT ChildRect(HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class XMessageBoxWindowTest : public ::testing::Test {
  protected:
    // Runs a box through the services, with `steps` acting on it once it is shown.
    int Run(std::string_view text, std::string_view caption, std::uint32_t style,
            const XMsgBoxParams& params, std::vector<DialogScript::Step> steps) {
        DialogScript script(std::move(steps));
        m_services.SetDialogShownHook([&](HWND dialog, DialogKind kind) {
            m_kinds.push_back(kind);
            script.Start(dialog);
        });
        return m_services.XMessageBox(text, caption, style, params);
    }

    Win32WindowServices m_services{nullptr, nullptr};
    std::vector<DialogKind> m_kinds;
};

TEST_F(XMessageBoxWindowTest, ClickingACustomButtonReturnsItsNumber) {
    struct Case {
        int button;
        const wchar_t* caption;
    };
    for (const Case c : {Case{23, L"Cancel"}, Case{24, L"CONFIRM"}}) {
        std::wstring seenCaption;
        std::wstring seenTitle;
        const int result = Run("Please CONFIRM", "ATTENTION", kConfirmStyle, ConfirmParams(),
                               {[&](HWND box) {
                                    seenTitle = TextOf(box);
                                    HWND button = ::GetDlgItem(box, c.button);
                                    seenCaption = TextOf(button);
                                    ::PostMessageW(button, BM_CLICK, 0, 0);
                                },
                                FailIfStillOpen("a click")});
        EXPECT_EQ(result, c.button);
        EXPECT_EQ(seenCaption, c.caption);
        EXPECT_EQ(seenTitle, L"ATTENTION");
    }
    EXPECT_EQ(m_kinds, (std::vector<DialogKind>{DialogKind::MessageBox, DialogKind::MessageBox}));
}

TEST_F(XMessageBoxWindowTest, EnterPressesTheDefaultButtonOfDefButton2) {
    LRESULT defaultId = 0;
    const int result = Run("Please CONFIRM", "ATTENTION", kConfirmStyle, ConfirmParams(),
                           {[&](HWND box) {
                                defaultId = ::SendMessageW(box, DM_GETDEFID, 0, 0);
                                EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 24);
                                PostKey(::GetFocus(), VK_RETURN);
                            },
                            FailIfStillOpen("Enter")});
    EXPECT_EQ(result, 24);
    EXPECT_EQ(LOWORD(defaultId), 24);
    EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
}

TEST_F(XMessageBoxWindowTest, EscapeAndTheCloseBoxNeverConfirm) {
    struct Case {
        const char* name;
        const char* custom;
        bool closeBox;
        int expected;
    };
    const Case cases[] = {
        {"Escape on custom buttons", "Cancel\nCONFIRM", false, kIdCancel},
        {"close box on custom buttons", "Cancel\nCONFIRM", true, kIdCancel},
        {"Escape on a lone OK", "", false, kIdOk},
        {"close box on a lone OK", "", true, kIdOk},
    };
    for (const Case& c : cases) {
        XMsgBoxParams params;
        params.customButtons = c.custom;
        const int result = Run("text", "Warning", kMbIconExclamation, params,
                               {[&](HWND box) {
                                    if (c.closeBox)
                                        ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
                                    else
                                        PostKey(FocusIn(box), VK_ESCAPE);
                                },
                                FailIfStillOpen(c.name)});
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST_F(XMessageBoxWindowTest, TextAndBackgroundTakeTheParametersColours) {
    XMsgBoxParams params = ConfirmParams();
    params.backgroundColor = Rgb(250, 240, 200);
    COLORREF text = 0;
    COLORREF background = 0;
    LOGBRUSH brush{};
    std::wstring shown;
    Run("Warning! text", "Warning", kMbIconExclamation, params, {[&](HWND box) {
            HWND label = ::GetDlgItem(box, kXmbTextId);
            shown = TextOf(label);
            HDC dc = ::CreateCompatibleDC(nullptr);
            const auto answer = ::SendMessageW(box, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(label));
            text = ::GetTextColor(dc);
            background = ::GetBkColor(dc);
            ::GetObjectW(reinterpret_cast<HBRUSH>(answer), sizeof(brush), &brush);
            ::DeleteDC(dc);
            ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }});
    EXPECT_EQ(shown, L"Warning! text");
    EXPECT_EQ(text, COLORREF{kDarkRed});
    EXPECT_EQ(background, COLORREF{Rgb(250, 240, 200)});
    EXPECT_EQ(brush.lbColor, COLORREF{Rgb(250, 240, 200)});
}

TEST_F(XMessageBoxWindowTest, SizesItselfToItsTextAndShowsTheStyleIcon) {
    const std::string text =
        "Update to \"Tern V1.3\" success !\r\n\r\nPlease Restart Pivora \r\nline four\r\n"
        "and a fifth line that runs a good deal longer than any of the lines before it";
    RECT label{};
    RECT client{};
    RECT button{};
    SIZE needed{};
    HICON icon = nullptr;
    Run(text, "Tips", kXmbNoResourceCaptions | kMbOk | kMbIconInformation, {}, {[&](HWND box) {
            HWND control = ::GetDlgItem(box, kXmbTextId);
            label = ChildRect(control);
            button = ChildRect(::GetDlgItem(box, IDOK));
            ::GetClientRect(box, &client);
            icon =
                reinterpret_cast<HICON>(::SendDlgItemMessageW(box, kXmbIconId, STM_GETICON, 0, 0));
            HDC dc = ::GetDC(control);
            const HGDIOBJ old = ::SelectObject(
                dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
            const std::wstring wide = TextOf(control);
            RECT measured{0, 0, label.right - label.left, 0};
            ::DrawTextW(dc, wide.c_str(), -1, &measured,
                        DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            needed = {measured.right, measured.bottom};
            ::SelectObject(dc, old);
            ::ReleaseDC(control, dc);
            ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        }});
    EXPECT_NE(icon, nullptr);
    EXPECT_GE(label.bottom - label.top, needed.cy);
    EXPECT_GE(label.right - label.left, needed.cx);
    EXPECT_GE(button.top, label.bottom) << "the buttons sit below the text";
    EXPECT_LE(label.right, client.right);
    EXPECT_LE(button.bottom, client.bottom);
}

TEST_F(XMessageBoxWindowTest, NoticeReturnsAtOnceAndGoesWhenAnswered) {
    std::vector<HWND> shown;
    m_services.SetDialogShownHook([&](HWND dialog, DialogKind kind) {
        EXPECT_EQ(kind, DialogKind::Notice);
        shown.push_back(dialog);
    });
    m_services.ShowNotice("first", "Warning", kMbIconExclamation, {});
    m_services.ShowNotice("second", "Warning", kMbIconExclamation, {});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(::IsWindow(shown[0])) << "the second notice replaces the first";
    ASSERT_EQ(m_services.NoticeWindow(), shown[1]);
    EXPECT_TRUE(::IsWindowVisible(shown[1]));
    EXPECT_EQ(TextOf(::GetDlgItem(shown[1], kXmbTextId)), L"second");

    ::PostMessageW(::GetDlgItem(shown[1], IDOK), BM_CLICK, 0, 0);
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    EXPECT_FALSE(::IsWindow(shown[1]));
    EXPECT_EQ(m_services.NoticeWindow(), nullptr);
}

}  // namespace
}  // namespace tavelin::ui::win32
