// SPDX-License-Identifier: Apache-2.0
#include "cli/interrupt_guard_win32.h"

#include <cstdio>

#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

// Set while no guard is alive. Never closed: a handler thread may still wait on it.
HANDLE GuardReleased() {
    static const HANDLE released = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return released;
}

void WriteWarning() {
    std::fputs(kRefusedWarning, stderr);
    std::fflush(stderr);
}

// The console window's close box, greyed out while the guard lives (none without a window).
void EnableCloseBox(bool enable) {
    const HWND console = ::GetConsoleWindow();
    if (console == nullptr) return;
    const HMENU menu = ::GetSystemMenu(console, FALSE);
    if (menu != nullptr)
        ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

BOOL WINAPI RefuseConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            WriteWarning();
            return TRUE;
        case CTRL_CLOSE_EVENT:
            WriteWarning();
            ::WaitForSingleObject(GuardReleased(), INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

struct InterruptGuard::Previous {
    bool installed = false;
};

InterruptGuard::InterruptGuard() : m_previous(std::make_unique<Previous>()) {
    ::ResetEvent(GuardReleased());
    m_previous->installed = ::SetConsoleCtrlHandler(RefuseConsoleEvent, TRUE) != 0;
    EnableCloseBox(false);
}

InterruptGuard::~InterruptGuard() {
    EnableCloseBox(true);
    if (m_previous->installed) ::SetConsoleCtrlHandler(RefuseConsoleEvent, FALSE);
    ::SetEvent(GuardReleased());
}

}  // namespace tavelin::cli

namespace tavelin::cli {

// Windows has no SIGPIPE: a write to a closed pipe already fails as a write.
void IgnoreBrokenPipe() {}

}  // namespace tavelin::cli
