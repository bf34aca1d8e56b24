// SPDX-License-Identifier: Apache-2.0
#include "ui/paced_message_pump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/headless/headless_message_pump.h"

namespace tavelin::ui {
namespace {

constexpr std::uint64_t kMs = 1000;

// Reads what the test set, and costs nothing to read.
class SetClock final : public Clock {
  public:
    [[nodiscard]] std::uint64_t NowUs() override { return now; }
    void SleepUs(std::uint64_t us) override { now += us; }
    std::uint64_t now = 0;
};

// Which of the asks, made at these times, reached the window.
std::vector<std::uint64_t> PumpedAt(std::uint64_t intervalUs,
                                    const std::vector<std::uint64_t>& asks) {
    SetClock clock;
    headless::HeadlessMessagePump inner;
    PacedMessagePump pump(inner, clock, intervalUs);
    std::vector<std::uint64_t> pumped;
    for (const std::uint64_t at : asks) {
        clock.now = at;
        const int before = inner.PumpCount();
        pump.PumpOne();
        if (inner.PumpCount() != before) pumped.push_back(at);
    }
    return pumped;
}

TEST(PacedMessagePump, PassesOnAtMostOncePerInterval) {
    struct Row {
        const char* name;
        std::uint64_t intervalUs;
        std::vector<std::uint64_t> asks;
        std::vector<std::uint64_t> pumped;
    };
    const Row rows[] = {
        {"blocks 5 ms apart",
         20 * kMs,
         {0, 5 * kMs, 10 * kMs, 15 * kMs, 20 * kMs, 25 * kMs, 45 * kMs},
         {0, 20 * kMs, 45 * kMs}},
        {"the first ask, whatever the time", 20 * kMs, {7 * kMs, 8 * kMs}, {7 * kMs}},
        {"asks further apart than the interval",
         20 * kMs,
         {0, 30 * kMs, 60 * kMs},
         {0, 30 * kMs, 60 * kMs}},
        {"no interval", 0, {0, 0, 1}, {0, 0, 1}},
        {"a clock that went back", 20 * kMs, {50 * kMs, 10 * kMs, 15 * kMs}, {50 * kMs, 10 * kMs}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PumpedAt(row.intervalUs, row.asks), row.pumped);
    }
}

// The pass's blocks take virtual time from the simulated transfers, so messages queued
// during a pass are still handled during it.
TEST(PacedMessagePump, MessagesWaitingDuringALongPassAreAllHandled) {
    SetClock clock;
    headless::HeadlessMessagePump inner;
    PacedMessagePump pump(inner, clock);
    int handled = 0;
    for (int i = 0; i < 5; ++i) inner.Post([&] { ++handled; });
    for (int block = 0; block < 100; ++block) {
        clock.now += 5 * kMs;
        pump.PumpOne();
    }
    EXPECT_EQ(handled, 5);
    EXPECT_EQ(inner.PendingCount(), 0u);
}

}  // namespace
}  // namespace tavelin::ui
