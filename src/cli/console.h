// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin::cli {

enum class StdStream { In, Out, Err };

// Whether the stream is an interactive terminal (a console on Windows), not a file, a pipe or
// the null device.
[[nodiscard]] bool IsTerminal(StdStream stream);

// Sets the standard streams up once at start: on Windows they write our own line ends
// unchanged (binary mode, so a "\r\n" in a text does not become "\r\r\n") and the console
// shows UTF-8.
void PrepareStandardStreams();

}  // namespace tavelin::cli
