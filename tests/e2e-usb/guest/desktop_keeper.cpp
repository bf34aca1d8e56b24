// SPDX-License-Identifier: Apache-2.0
// Gives the guest's Wine one working desktop for all the programs it runs, one after another.
// A program's first window starts the desktop process (explorer) and waits for it at most
// 10 s; under emulation it can take longer, and the window then makes a desktop that no
// process runs, on which no window of any program works while the Wine server lives. Wine
// also closes a desktop a second after its last program ends, so each window program would
// meet that deadline again.
// So this program starts the desktop process itself and waits for it without a deadline,
// checks that it runs the desktop, prints "desktop-keeper: ready", and stays on the desktop
// (which keeps it open) until the Wine server ends it. Exit 1 when no desktop process came.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kPollMs = 1000;
constexpr int kMaxPolls = 900;  // 15 minutes: only a guard against a desktop that never comes

int Fail(const char* why) {
    std::printf("desktop-keeper: %s (error %lu)\n", why, ::GetLastError());
    return 1;
}

}  // namespace

int main() {
    const ULONGLONG start = ::GetTickCount64();
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring program = std::wstring(system) + L"\\explorer.exe";
    std::wstring commandLine = L"\"" + program + L"\" /desktop";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION desktop{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS, nullptr, system, &startup, &desktop))
        return Fail("cannot start explorer.exe /desktop");
    ::CloseHandle(desktop.hThread);
    // Idle once it has made the desktop window and waits for messages. It ends at once when
    // another process runs the desktop already.
    for (int polls = 0; ::WaitForInputIdle(desktop.hProcess, kPollMs) == WAIT_TIMEOUT;) {
        if (::WaitForSingleObject(desktop.hProcess, 0) == WAIT_OBJECT_0) break;
        if (++polls == kMaxPolls) return Fail("explorer.exe /desktop never became idle");
    }
    ::CloseHandle(desktop.hProcess);

    DWORD owner = 0;
    ::GetWindowThreadProcessId(::GetDesktopWindow(), &owner);
    if (owner == 0 || owner == ::GetCurrentProcessId())
        return Fail("no process runs the desktop window");
    std::printf("desktop-keeper: ready after %llu ms, the desktop run by process %lu\n",
                ::GetTickCount64() - start, owner);
    std::fflush(stdout);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}
