// SPDX-License-Identifier: Apache-2.0
#include "base/clock.h"

#include <chrono>
#include <thread>

namespace tavelin {

std::uint64_t RealClock::NowUs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::SleepUs(std::uint64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

std::uint64_t VirtualClock::NowUs() {
    m_nowUs += kReadCostUs;
    return m_nowUs;
}

}  // namespace tavelin
