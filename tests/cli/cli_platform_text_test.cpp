// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path_text.h"
#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";

// Image and capture names outside ASCII reach the files they name in every command (on
// Windows they pass through the wide command line and the path helper).
class CliNonAsciiPathTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CliNonAsciiPathTest, InfoCheckUpdateAndCaptureOpenTheFile) {
    const ScenarioFile scenario(kOneTern);
    const std::filesystem::path image = scenario.Dir() / PathFromUtf8(GetParam());
    std::filesystem::copy_file(PathFromUtf8(Sample("tern_v1.3.bin")), image);
    const std::string imageText = Utf8FromPath(image);

    const CliRun info = RunCli({"info", imageText, "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.JsonLines().at(0)["path"], imageText);
    EXPECT_EQ(info.JsonLines().at(0)["product"], "Tern V1.3");

    const CliRun check = RunCli({"--simulate", scenario.Path(), "check", imageText});
    EXPECT_EQ(check.exitCode, 0) << check.err;

    const std::filesystem::path capture = scenario.Dir() / PathFromUtf8("捕获_tern.pcap");
    const CliRun update = RunCli(
        {"--simulate", scenario.Path(), "--capture", Utf8FromPath(capture), "update", imageText});
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_NE(update.out.find("Update Bin Done!"), std::string::npos) << update.out;
    EXPECT_GT(std::filesystem::file_size(capture), 0u);
}

constexpr const char* kNameKinds[] = {"ChineseName", "AccentedName", "NameWithABlank"};
INSTANTIATE_TEST_SUITE_P(Names, CliNonAsciiPathTest,
                         ::testing::Values("固件_v1.3.bin", "café.bin", "tern v1.3.bin"),
                         [](const auto& info) { return std::string(kNameKinds[info.index]); });

// A text with its own "\r\n" reaches stdout as it is: no "\r\r\n" from a text-mode stream.
TEST(CliOutputTest, TextLineEndsAreWrittenUnchanged) {
    const ScenarioFile scenario(kOneTern);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "check", Sample("tern_v1.1.bin")});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.out.find("version.\r\nPlease select"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\r\r"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tavelin::cli::test
