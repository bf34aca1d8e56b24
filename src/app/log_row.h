// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "base/log_level.h"

namespace tavelin {

// One message for the log: a level (0 information, 2 error, 4 success) and a text that may
// hold CR LF pairs (the log shows one row per line, see SplitLogLines).
struct LogRow {
    int level = kLevelInfo;
    std::string text;

    friend bool operator==(const LogRow&, const LogRow&) = default;
};

}  // namespace tavelin
