// SPDX-License-Identifier: Apache-2.0
#include "ui/pumping_clock.h"

#include <gtest/gtest.h>

#include "ui/headless/headless_message_pump.h"

namespace tavelin::ui {
namespace {

// Checks a clock that forwards to an inner clock and, once pumping is switched on, handles queued
// window messages during its sleeps. Waits are measured on the inner virtual clock, in
// microseconds, and PumpCount tells how often the queue was served.
constexpr std::uint64_t kMs = 1000;

// Pumping starts switched off, so the posted message is still unhandled after the wait.
TEST(PumpingClock, WithPumpingOffIsThePlainBlockingWait) {
    VirtualClock inner;
    headless::HeadlessMessagePump pump;
    bool handled = false;
    pump.Post([&] { handled = true; });
    PumpingClock clock(inner, pump);

    clock.SleepMs(7000);

    EXPECT_EQ(inner.PeekUs(), 7000 * kMs);
    EXPECT_EQ(pump.PumpCount(), 0);
    EXPECT_FALSE(handled);
}

TEST(PumpingClock, HandlesMessagesInSlicesThroughoutALongWait) {
    VirtualClock inner;
    headless::HeadlessMessagePump pump;
    PumpingClock clock(inner, pump, 10 * kMs);
    clock.SetPumping(true);
    int handled = 0;
    for (int i = 0; i < 3; ++i) pump.Post([&] { ++handled; });

    const std::uint64_t start = inner.PeekUs();
    clock.SleepMs(7000);
    const std::uint64_t waited = inner.PeekUs() - start;

    EXPECT_GE(waited, 7000 * kMs);
    // The wait may overshoot, but by less than one 10 ms slice.
    EXPECT_LT(waited, 7010 * kMs);
    EXPECT_EQ(handled, 3);
    // One pump per 10 ms slice.
    EXPECT_GE(pump.PumpCount(), 700);
    EXPECT_LE(pump.PumpCount(), 702);
}

TEST(PumpingClock, AMessageLongerThanTheWaitEndsItWithoutFurtherSleep) {
    VirtualClock inner;
    headless::HeadlessMessagePump pump;
    PumpingClock clock(inner, pump, 10 * kMs);
    clock.SetPumping(true);
    // A modal box the user leaves open for 30 seconds.
    pump.Post([&] { inner.AdvanceUs(30'000 * kMs); });

    const std::uint64_t start = inner.PeekUs();
    clock.SleepMs(1000);

    // The message alone moves the clock by 30,000 ms, far past the 1,000 ms asked for. The limit
    // leaves less than 1 ms on top, so even one 10 ms slice slept before or after the message
    // would fail.
    EXPECT_LT(inner.PeekUs() - start, 30'001 * kMs);
    EXPECT_EQ(pump.PumpCount(), 1);
}

TEST(PumpingClock, LeavesPollSleepsShorterThanASliceAlone) {
    VirtualClock inner;
    headless::HeadlessMessagePump pump;
    bool handled = false;
    pump.Post([&] { handled = true; });
    PumpingClock clock(inner, pump, 10 * kMs);
    clock.SetPumping(true);

    clock.SleepMs(1);
    EXPECT_EQ(pump.PumpCount(), 0);
    EXPECT_FALSE(handled);
    EXPECT_EQ(inner.PeekUs(), 1 * kMs);

    // A wait of exactly one slice is already long enough to pump, while the 1 ms wait above went
    // straight to the inner clock.
    clock.SleepMs(10);
    EXPECT_TRUE(handled);
}

TEST(PumpingClock, ReadsTheInnerClock) {
    VirtualClock inner;
    headless::HeadlessMessagePump pump;
    PumpingClock clock(inner, pump);
    inner.AdvanceUs(123 * kMs);
    EXPECT_EQ(clock.TickCountMs(), 123u);
}

}  // namespace
}  // namespace tavelin::ui
