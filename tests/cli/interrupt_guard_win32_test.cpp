// SPDX-License-Identifier: Apache-2.0
#include "cli/interrupt_guard_win32.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

// Whether the handler is registered: removing it succeeds only then (it is put back).
bool HandlerInstalled() {
    if (!::SetConsoleCtrlHandler(RefuseConsoleEvent, FALSE)) return false;
    EXPECT_TRUE(::SetConsoleCtrlHandler(RefuseConsoleEvent, TRUE));
    return true;
}

TEST(InterruptGuardTest, HandlerIsInstalledForTheGuardsLifeOnly) {
    EXPECT_FALSE(HandlerInstalled());
    {
        const InterruptGuard guard;
        EXPECT_TRUE(HandlerInstalled());
    }
    EXPECT_FALSE(HandlerInstalled());
}

TEST(InterruptGuardTest, RefusesCtrlCAndCtrlBreakWithTheWarning) {
    const InterruptGuard guard;
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(RefuseConsoleEvent(event)) << event;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), kRefusedWarning) << event;
    }
}

TEST(InterruptGuardTest, LeavesLogOffAndShutDownToTheSystem) {
    const InterruptGuard guard;
    EXPECT_FALSE(RefuseConsoleEvent(CTRL_LOGOFF_EVENT));
    EXPECT_FALSE(RefuseConsoleEvent(CTRL_SHUTDOWN_EVENT));
}

// A console close waits for the guard to end (not measurable here without timing); once it
// has ended, the handler lets the close go on.
TEST(InterruptGuardTest, WarnsOfAConsoleCloseAndLetsItGoOnceTheGuardEnds) {
    std::optional<InterruptGuard> guard;
    guard.emplace();
    ::testing::internal::CaptureStderr();
    BOOL handled = FALSE;
    std::thread closing([&] { handled = RefuseConsoleEvent(CTRL_CLOSE_EVENT); });
    guard.reset();
    closing.join();
    EXPECT_TRUE(handled);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kRefusedWarning);
}

}  // namespace
}  // namespace tavelin::cli
