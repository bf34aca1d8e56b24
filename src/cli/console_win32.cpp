// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/console.h"
#include "cli/console_start.h"

namespace tavelin::cli {
namespace {

// The console's output code page before ours, 0 while there is none to put back. Atomic: the
// console's control handler runs on a thread of its own.
std::atomic<UINT> g_foundOutputCodePage{0};

void RestoreOutputCodePage() {
    const UINT found = g_foundOutputCodePage.exchange(0);
    if (found != 0) (void)::SetConsoleOutputCP(found);
}

// Handlers run newest first: while the update's interrupt guard refuses an event, this one is
// not reached. Otherwise the event ends the process, so the console is put back first and the
// event passed on.
BOOL WINAPI RestoreBeforeEnd(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RestoreOutputCodePage();
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

bool IsTerminal(StdStream stream) {
    DWORD id = STD_ERROR_HANDLE;
    if (stream == StdStream::In) id = STD_INPUT_HANDLE;
    if (stream == StdStream::Out) id = STD_OUTPUT_HANDLE;
    // _isatty is also true for NUL; only a console has a console mode.
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(id), &mode) != 0;
}

ConsoleFacts ReadConsoleFacts() {
    // Two entries are enough to tell "only us" from "shared".
    DWORD processes[2] = {};
    return {static_cast<unsigned>(::GetConsoleProcessList(processes, 2)), IsTerminal(StdStream::In),
            IsTerminal(StdStream::Out)};
}

int TerminalColumns(StdStream stream) {
    DWORD id = STD_ERROR_HANDLE;
    if (stream == StdStream::In) id = STD_INPUT_HANDLE;
    if (stream == StdStream::Out) id = STD_OUTPUT_HANDLE;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(id), &info) == 0) return 0;
    // The window's width, not the buffer's: the buffer is often far wider than what shows.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

StandardStreams::StandardStreams() {
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    // No console (output to a file or pipe, a program without one): nothing to change.
    const UINT found = ::GetConsoleOutputCP();
    if (found == 0 || found == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8)) return;
    g_foundOutputCodePage = found;
    (void)::SetConsoleCtrlHandler(RestoreBeforeEnd, TRUE);
}

StandardStreams::~StandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreOutputCodePage();
    (void)::SetConsoleCtrlHandler(RestoreBeforeEnd, FALSE);
}

}  // namespace tavelin::cli
