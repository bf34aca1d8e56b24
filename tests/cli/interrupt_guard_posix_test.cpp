// SPDX-License-Identifier: Apache-2.0
#include "cli/interrupt_guard.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tavelin::cli {
namespace {

// Checks that an InterruptGuard changes signal handling only while it lives. Each test records the
// process's signal state, opens a scope with a guard in it, looks at the state inside, and
// compares again once the guard is destroyed. One test covers the handlers, the other the signal
// mask.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Must match the number of entries in kStopSignals, since it sizes `before` and bounds the loops
// that index both arrays.
constexpr int kStopSignalCount = 4;

TEST(InterruptGuardTest, RefusesEveryStopSignalWithAWarningAndRestoresTheHandlersAfterwards) {
    struct sigaction before[kStopSignalCount] {};
    for (int i = 0; i < kStopSignalCount; ++i)
        ASSERT_EQ(sigaction(kStopSignals[i], nullptr, &before[i]), 0);
    {
        const InterruptGuard guard;
        for (const int signal : kStopSignals) {
            ::testing::internal::CaptureStderr();
            ASSERT_EQ(std::raise(signal), 0);  // would end the test binary without the guard
            const std::string warning = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(warning.find("unusable"), std::string::npos) << signal << ": " << warning;
        }
    }
    for (int i = 0; i < kStopSignalCount; ++i) {
        struct sigaction after {};
        ASSERT_EQ(sigaction(kStopSignals[i], nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler);
    }
}

TEST(InterruptGuardTest, TakesSignalsThatWereBlockedAndBlocksThemAgainAfterwards) {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigset_t original;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &terminate, &original), 0);
    {
        const InterruptGuard guard;
        sigset_t during;
        // With a null new set the call changes nothing and only reports the current mask.
        ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &during), 0);
        EXPECT_EQ(sigismember(&during, SIGTERM), 0);
    }
    sigset_t after;
    // One call does two jobs: it puts back the mask the test started with, and it reports in
    // `after` the mask the guard had left.
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &original, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGTERM), 1);
}

}  // namespace
}  // namespace tavelin::cli
