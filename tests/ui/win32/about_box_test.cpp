// SPDX-License-Identifier: Apache-2.0
// The About box on its template: what it shows and how it ends.
#include "ui/win32/c_about_dlg.h"

#include <algorithm>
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

// Opens the About box once for each way of ending it and checks its title, version text and icon
// each time. The dialog-shown hook starts a script on the dialog's timer; its first step copies
// what is shown into locals and then posts the ending message. ShowAboutBox blocks until the box
// has closed, so the checks on those locals come after it. The child texts are gathered by walking
// the direct children.
std::vector<std::wstring> ChildTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        texts.push_back(TextOf(child));
    return texts;
}

// Asks each child in turn and returns the first icon given, so the test needs no control id; null
// means that no child shows one.
HICON IconShown(HWND dialog) {
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        if (icon != nullptr) return icon;
    }
    return nullptr;
}

TEST(AboutBox, ShowsTitleVersionAndIconAndEndsEveryWay) {
    struct Case {
        const char* name;
        DialogScript::Step end;
    };
    const std::vector<Case> cases = {
        {"OK", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }},
        {"Enter", [](HWND d) { PostKey(FocusIn(d), VK_RETURN); }},
        {"Escape", [](HWND d) { PostKey(FocusIn(d), VK_ESCAPE); }},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    Win32WindowServices services(nullptr, nullptr);
    for (const Case& c : cases) {
        std::wstring title;
        std::vector<std::wstring> texts;
        HICON icon = nullptr;
        // The contents are read before the ending is posted, while the windows still exist. The
        // script outlives the hook's use of it, since the call below is modal.
        DialogScript script({[&](HWND d) {
                                 title = TextOf(d);
                                 texts = ChildTexts(d);
                                 icon = IconShown(d);
                                 c.end(d);
                             },
                             FailIfStillOpen(c.name)});
        services.SetDialogShownHook([&](HWND dialog, DialogKind kind) {
            EXPECT_EQ(kind, DialogKind::About);
            script.Start(dialog);
        });
        services.ShowAboutBox();
        // One step run means the box closed before the second, failing step was reached.
        EXPECT_EQ(script.StepsRun(), 1u) << c.name;
        EXPECT_EQ(title, L"About Tavelin");
        EXPECT_NE(std::find(texts.begin(), texts.end(), L"Tavelin, Version 1.0.1.11"), texts.end());
        EXPECT_NE(icon, nullptr);
    }
}

}  // namespace
}  // namespace tavelin::ui::win32
