// SPDX-License-Identifier: Apache-2.0
#pragma once

// The exit codes of every program: tavelin-cli, tavelin and Tavelin.exe. Scripts rely on the
// numbers. Each comment starts with the programs that have the code: the test of the manual
// pages reads it.
namespace tavelin {

// Every program: it did what was asked (the window: it was closed, or a stop between runs).
inline constexpr int kExitSuccess = 0;
// tavelin-cli: an update (or, for explain, one in the capture) did not complete; a backup or
// verify could not read the flash, or verify found a difference.
inline constexpr int kExitUpdateFailed = 1;
// The window programs: no display to open the window on, or no backend (a scenario or USB).
inline constexpr int kExitCannotStart = 1;
// Every program: a usage error (a wrong command line, a file or --capture path it cannot use).
inline constexpr int kExitUsage = 2;
// tavelin-cli: the image was refused, or the update was not confirmed; nothing was sent.
inline constexpr int kExitRefused = 3;
// tavelin-cli: no controller at the given position, or none found.
inline constexpr int kExitNoSuchDevice = 4;
// Every program: the work was done, but the --capture file could not be completed.
inline constexpr int kExitCaptureFailed = 5;
// tavelin-cli: the output of list, info, check or udev-rule could not be written to stdout,
// or a backup could not write its file.
inline constexpr int kExitOutputFailed = 6;
// tavelin-cli: USB cannot be reached at all (no USB bus visible, or the USB library does not
// start), which is the system's fault and not the command line's.
inline constexpr int kExitUsbUnreachable = 7;

}  // namespace tavelin
