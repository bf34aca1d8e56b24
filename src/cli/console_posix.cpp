// SPDX-License-Identifier: Apache-2.0
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/console.h"

namespace tavelin::cli {

bool IsTerminal(StdStream stream) {
    switch (stream) {
        case StdStream::In:
            return ::isatty(STDIN_FILENO) != 0;
        case StdStream::Out:
            return ::isatty(STDOUT_FILENO) != 0;
        case StdStream::Err:
            break;
    }
    return ::isatty(STDERR_FILENO) != 0;
}

int TerminalColumns(StdStream stream) {
    const int fd = stream == StdStream::Out  ? STDOUT_FILENO
                   : stream == StdStream::In ? STDIN_FILENO
                                             : STDERR_FILENO;
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;

}  // namespace tavelin::cli
