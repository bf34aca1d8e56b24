// SPDX-License-Identifier: Apache-2.0
// Keeps Wine's default desktop open while the guest runs its programs one after another.
// Wine closes a desktop one second after its last program leaves, and the next program's
// first window then waits for a new desktop process (explorer), at most 10 s, while the old
// one may still be going; under emulation a program sometimes loses that race and none of
// its windows works. A program that stays on the desktop keeps the one desktop up from the
// first window test to the last.
// Prints "desktop-keeper: ready" once the desktop process owns the desktop window, then
// waits until the Wine server ends it. Exit 1 when no desktop process came.
#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD kPollMs = 100;
constexpr int kMaxPolls = 3000;  // 300 s: only a guard against a desktop that never comes

bool DesktopOwnedByAnotherProcess() {
    DWORD owner = 0;
    // The first call starts the desktop process.
    ::GetWindowThreadProcessId(::GetDesktopWindow(), &owner);
    return owner != 0 && owner != ::GetCurrentProcessId();
}

}  // namespace

int main() {
    const ULONGLONG start = ::GetTickCount64();
    int polls = 0;
    while (!DesktopOwnedByAnotherProcess()) {
        if (++polls == kMaxPolls) {
            std::puts("desktop-keeper: no desktop process came");
            return 1;
        }
        ::Sleep(kPollMs);
    }
    std::printf("desktop-keeper: ready after %llu ms\n", ::GetTickCount64() - start);
    std::fflush(stdout);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}
