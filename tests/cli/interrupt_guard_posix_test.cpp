#include "cli/interrupt_guard.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tavelin::cli {
namespace {

TEST(InterruptGuardTest, RefusesCtrlCWithAWarningAndRestoresTheHandlerAfterwards) {
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
    {
        const InterruptGuard guard;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(std::raise(SIGINT), 0);  // would end the test binary without the guard
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("unusable"), std::string::npos) << warning;
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace tavelin::cli
