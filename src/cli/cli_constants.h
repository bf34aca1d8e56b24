// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "base/exit_codes.h"  // the codes the commands return

namespace tavelin::cli {

// After a successful update the controller restarts into its new firmware; it is looked for
// this long before the CLI gives up on naming what it now runs.
inline constexpr std::uint32_t kNowRunningTimeoutMs = 6000;
inline constexpr std::uint32_t kNowRunningPollMs = 500;

inline constexpr int kProgressBarWidth = 40;

}  // namespace tavelin::cli
