// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin {

// Levels of log rows. They only pick the row colours in the window and the "level" field of
// the CLI's JSON output, so the numbers are part of that output and must not change.
inline constexpr int kLevelInfo = 0;
inline constexpr int kLevelError = 2;
inline constexpr int kLevelTitle = 3;
inline constexpr int kLevelSuccess = 4;

}  // namespace tavelin
