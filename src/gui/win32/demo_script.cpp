// SPDX-License-Identifier: Apache-2.0
#include "gui/win32/demo_script.h"

#include <utility>

#include "gui/win32/main_dialog.h"
#include "gui/win32/program_output.h"
#include "win32res/resource_ids.h"

namespace tavelin::gui::win32 {

namespace {

constexpr UINT_PTR kStartTimer = 0x7A01;
constexpr UINT_PTR kAnswerTimer = 0x7A02;
DemoScript* g_script = nullptr;  // the one script of the process, for the timer callback

// Presses the box's default button, as a user who read it and pressed Enter would.
void CALLBACK PressDefaultButton(HWND dialog, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(dialog, id);
    const LRESULT answer = ::SendMessageW(dialog, DM_GETDEFID, 0, 0);
    const int button = HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : IDOK;
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
}

int ButtonId(DemoButton button) {
    switch (button) {
        case DemoButton::ScanDevice:
            return IDC_SCAN_DEVICE;
        case DemoButton::Browse:
            return IDC_BROWSE;
        case DemoButton::StartUpdate:
            return IDC_START_UPDATE;
    }
    return 0;
}

}  // namespace

DemoScript::DemoScript(MainDialog& window, std::vector<std::filesystem::path> images)
    : m_window(window), m_images(std::move(images)) {}

void DemoScript::Answer(ui::win32::Win32WindowServices& services) {
    services.SetFileOpenChooser(
        [this](const ui::FileOpenRequest&) { return std::exchange(m_nextFile, {}); });
    services.SetDialogShownHook([](HWND dialog, ui::win32::DialogKind kind) {
        if (kind == ui::win32::DialogKind::Notice) return;  // not waited for: left open
        ::SetTimer(dialog, kAnswerTimer, kDemoAnswerDelayMs, &PressDefaultButton);
    });
}

void DemoScript::Start() {
    g_script = this;
    ::SetTimer(m_window.Window(), kStartTimer, kDemoStartDelayMs, &DemoScript::OnStartTimer);
}

void CALLBACK DemoScript::OnStartTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(window, id);
    if (g_script != nullptr) RunDemoSteps(*g_script, g_script->m_images);
}

// A disabled button ignores the click, as it would a user's.
void DemoScript::Click(DemoButton button) {
    HWND item = m_window.Item(ButtonId(button));
    if (item != nullptr && ::IsWindowEnabled(item)) ::SendMessageW(item, BM_CLICK, 0, 0);
}

void DemoScript::AnswerNextFile(const std::filesystem::path& file) {
    m_nextFile = file;
}

void DemoScript::Print(std::string_view text) {
    WriteStdout(text);
}

// Keeps the window alive meanwhile, so the picture shows what a user would see.
void DemoScript::Pause(int ms) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

}  // namespace tavelin::gui::win32
