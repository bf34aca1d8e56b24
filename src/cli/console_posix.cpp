// SPDX-License-Identifier: Apache-2.0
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

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;

}  // namespace tavelin::cli
