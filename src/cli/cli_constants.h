// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace tavelin::cli {

// Exit codes; scripts rely on them.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUpdateFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;
inline constexpr int kExitNoSuchDevice = 4;
// The command did its work, but the --capture file could not be completed.
inline constexpr int kExitCaptureFailed = 5;
// The command's output (list, info, check, udev-rule) could not be written to stdout.
inline constexpr int kExitOutputFailed = 6;
// USB cannot be reached at all (no USB bus visible, or the USB library does not start): the
// system's fault, not the command line's, so not kExitUsage.
inline constexpr int kExitUsbUnreachable = 7;

// After a successful update the controller restarts into its new firmware; it is looked for
// this long before the CLI gives up on naming what it now runs.
inline constexpr std::uint32_t kNowRunningTimeoutMs = 6000;
inline constexpr std::uint32_t kNowRunningPollMs = 500;

inline constexpr int kProgressBarWidth = 40;

}  // namespace tavelin::cli
