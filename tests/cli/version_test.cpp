// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

// The version needs no command and no device, and names the build as the window title does.
TEST(CliVersionTest, PrintsProductNameAndVersionOfTheBuild) {
    const CliRun run = RunCli({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, TAVELIN_PRODUCT_TITLE "\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tavelin::cli::test
