// SPDX-License-Identifier: Apache-2.0
#include "base/clock.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

TEST(VirtualClockTest, SleepsCostNoWallTimeAndPollingStillAdvances) {
    VirtualClock clock;
    const std::uint32_t start = clock.TickCountMs();
    clock.SleepMs(7000);
    EXPECT_EQ(clock.TickCountMs() - start, 7000u);
    // A loop that only reads the clock must still reach a 2000 ms time-out.
    const std::uint32_t pollStart = clock.TickCountMs();
    int reads = 0;
    while (clock.TickCountMs() - pollStart < 2000) ++reads;
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace tavelin
