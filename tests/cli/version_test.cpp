// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

// The version needs no command and no device, and names the program and the build's version.
TEST(CliVersionTest, PrintsProgramNameAndVersionOfTheBuild) {
    const CliRun run = RunCli({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "tavelin-cli " TAVELIN_PRODUCT_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tavelin::cli::test
