// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ctime>

namespace tavelin {

// The calendar time of `time` in the local time zone; thread-safe on every platform.
[[nodiscard]] std::tm LocalTime(std::time_t time);

}  // namespace tavelin
