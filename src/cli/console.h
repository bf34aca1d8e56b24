// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin::cli {

enum class StdStream { In, Out, Err };

// Whether the stream is an interactive terminal (a console on Windows), not a file, a pipe or
// the null device.
[[nodiscard]] bool IsTerminal(StdStream stream);

// The width of the terminal the stream writes to, in columns; 0 when it is no terminal or
// cannot tell. Asked again at each use, so it follows a resized window.
[[nodiscard]] int TerminalColumns(StdStream stream);

// The standard streams set up for one run: on Windows they write our own line ends unchanged
// (binary mode, so a "\r\n" in a text does not become "\r\r\n") and the console shows UTF-8.
// The console is left as it was found: its output code page is put back when the object
// ends, and also when Ctrl+C, Ctrl+Break or closing the console ends the process on the way.
class StandardStreams {
  public:
    StandardStreams();
    // Trivial on POSIX only; on Windows it puts the console back.
    ~StandardStreams();  // NOLINT(performance-trivially-destructible)
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;
};

}  // namespace tavelin::cli
