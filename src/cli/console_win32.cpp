// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/console.h"

namespace tavelin::cli {

bool IsTerminal(StdStream stream) {
    DWORD id = STD_ERROR_HANDLE;
    if (stream == StdStream::In) id = STD_INPUT_HANDLE;
    if (stream == StdStream::Out) id = STD_OUTPUT_HANDLE;
    // _isatty is also true for NUL; only a console has a console mode.
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(id), &mode) != 0;
}

void PrepareStandardStreams() {
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace tavelin::cli
