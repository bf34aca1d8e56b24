// SPDX-License-Identifier: Apache-2.0
#include "base/local_time.h"

namespace tavelin {

std::tm LocalTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

}  // namespace tavelin
