// SPDX-License-Identifier: Apache-2.0
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "cli_process.h"
#include "support/time_of_day.h"

namespace tavelin::cli::test {
namespace {

using Json = nlohmann::ordered_json;

// Scenarios on the virtual clock, so a 7-second wait costs nothing.
constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kTernAndBootloader = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"},
    {"mode": "bootloader", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kNeverBack = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12", "reappear": false}]})";
constexpr const char* kTwoBootloaders = R"({"clock": "virtual", "devices": [
    {"mode": "bootloader", "identity": "E0 01 02 C2 12"},
    {"mode": "bootloader", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kNoDevices = R"({"clock": "virtual", "devices": []})";
constexpr const char* kHelpUrl = "https://support.korvan.example/pivora/Pivora_update_manually#faq";

Json Row(int level, const char* text) {
    return {{"type", "log"}, {"level", level}, {"text", text}};
}

const Json kScanOne = Row(0, "Scan Done, and Got 1 device(s).");

TEST(CliListTest, ListsApplicationControllersThenBootloaderDevices) {
    const ScenarioFile scenario(kTernAndBootloader);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json expected = Json::parse(R"({"type": "devices", "devices": [
        {"position": 0, "kind": "application", "name": "Tern V1.2", "identity": "e0,01,02,c2,12",
         "port": "1-1"},
        {"position": 1, "kind": "bootloader", "name": "Unknown device0", "identity": null,
         "port": "1-2"}]})");
    EXPECT_EQ(Json::parse(run.out), expected);
}

TEST(CliInfoTest, DescribesAnImage) {
    const CliRun run = RunCli({"info", Sample("tern_v1.3.bin"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json info = Json::parse(run.out);
    EXPECT_EQ(info["type"], "image");
    EXPECT_EQ(info["valid"], true);
    EXPECT_EQ(info["length"], 0x4000);
    EXPECT_EQ(info["identity"], "e0,01,02,c2,13");
    EXPECT_EQ(info["product"], "Tern V1.3");
    EXPECT_EQ(info["version"], "1.3");
}

TEST(CliInfoTest, ImageWithoutIdentityBlockAndUnreadableFile) {
    // A file that is no firmware image is described, refused (3), and the reason said once.
    const CliRun shortRun = RunCli({"info", Sample("too_short.bin"), "--json"});
    EXPECT_EQ(shortRun.exitCode, 3) << shortRun.err;
    const Json info = Json::parse(shortRun.out);
    EXPECT_EQ(info["type"], "image");
    EXPECT_EQ(info["length"], 8261);
    EXPECT_EQ(info["identity"], nullptr);
    EXPECT_EQ(info["product"], nullptr);
    EXPECT_EQ(info["valid"], false);
    EXPECT_EQ(info["problem"], "too_short");
    EXPECT_THAT(shortRun.err, ::testing::HasSubstr("identity block"));

    // The marker decides whether the identity's bytes mean a product and a version.
    const CliRun markerRun = RunCli({"info", Sample("bad_marker.bin"), "--json"});
    EXPECT_EQ(markerRun.exitCode, 3) << markerRun.err;
    const Json marker = Json::parse(markerRun.out);
    EXPECT_EQ(marker["identity"], "00,01,02,c2,13");
    EXPECT_EQ(marker["product"], nullptr);
    EXPECT_EQ(marker["version"], nullptr);
    EXPECT_EQ(marker["problem"], "bad_marker");
    EXPECT_THAT(markerRun.err, ::testing::HasSubstr("marker"));

    const CliRun missing = RunCli({"info", Sample("no_such_image.bin")});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("no_such_image.bin"), std::string::npos) << missing.err;
}

struct CheckRow {
    const char* name;
    const char* image;
    int exitCode;
    Json expected;
};

class CliCheckTest : public ::testing::TestWithParam<CheckRow> {};

TEST_P(CliCheckTest, PrintsVerdictAndTexts) {
    const ScenarioFile scenario(kOneTern);
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "check", Sample(GetParam().image), "--json"});
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_EQ(Json::parse(run.out), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    AgainstTern12, CliCheckTest,
    ::testing::Values(
        CheckRow{"Newer",
                 "tern_v1.3.bin",
                 0,
                 {{"type", "check"},
                  {"verdict", "accepted"},
                  {"reason", "newer"},
                  {"product", "Tern V1.3"},
                  {"shown", nullptr},
                  {"logged", nullptr}}},
        CheckRow{"Older",
                 "tern_v1.1.bin",
                 3,
                 {{"type", "check"},
                  {"verdict", "refused"},
                  {"reason", "older_version"},
                  {"product", "Tern V1.1"},
                  {"shown",
                   "Warning! Selected firmware version is older than the current firmware "
                   "version.\r\nPlease select the newer firmware."},
                  {"logged",
                   "Warning! Selected firmware version is older than the current firmware "
                   "version.\r\n Please select the newer firmware."}}},
        CheckRow{"WrongProduct",
                 "wren_v1.5.bin",
                 3,
                 {{"type", "check"},
                  {"verdict", "refused"},
                  {"reason", "wrong_product"},
                  {"product", "Wren V1.5"},
                  {"shown",
                   "Warning! Selected firmware does not apply to the controller.\r\nPlease select "
                   "the corresponding firmware."},
                  {"logged",
                   "Warning! Selected firmware does not apply to the controller.\r\n Please select "
                   "the corresponding firmware."}}},
        CheckRow{"TooShort",
                 "too_short.bin",
                 3,
                 {{"type", "check"},
                  {"verdict", "refused"},
                  {"reason", "too_short"},
                  {"product", nullptr},
                  {"shown", nullptr},
                  {"logged", "Selected firmware is not  support KORVAN device."}}},
        CheckRow{"Missing",
                 "no_such_image.bin",
                 3,
                 {{"type", "check"},
                  {"verdict", "refused"},
                  {"reason", "cannot_open"},
                  {"product", nullptr},
                  {"shown", nullptr},
                  {"logged", "Open BIN File FAIL, Please try again."}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliCheckTest, BootloaderDeviceNeedsConfirmation) {
    const ScenarioFile scenario(kTernAndBootloader);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "check", Sample("tern_v1.3.bin"),
                               "--device", "1", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    EXPECT_EQ(out["verdict"], "needs_confirmation");
    EXPECT_EQ(out["shown"],
              "Please CONFIRM whether to update to\"Tern V1.3?\"\r\n\r\nATTENTION! This update "
              "CANNOT be reverted after confirmation.");
    EXPECT_EQ(out["logged"], nullptr);
}

TEST(CliUpdateTest, SuccessLogsEveryRowAndNamesTheNewFirmware) {
    const ScenarioFile scenario(kOneTern);
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Json> expected{
        kScanOne,
        Row(0, "Do Erase"),
        Row(0, "Do Program"),
        Row(0, "Do Verify"),
        Row(4, "Update Bin Done!"),
        {{"type", "box"},
         {"box", "Tips"},
         {"text", "Update to \"Tern V1.3\" success !\r\n\r\nPlease Restart Pivora "}},
        {{"type", "result"}, {"result", "success"}, {"status", 0}, {"now_running", "Tern V1.3"}},
    };
    EXPECT_EQ(run.JsonLines(), expected);
}

TEST(CliUpdateTest, TextOutputIsTimeStampedRows) {
    const ScenarioFile scenario(kOneTern);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::size_t done = run.out.find(" Update Bin Done!\n");
    ASSERT_NE(done, std::string::npos) << run.out;
    ASSERT_GE(done, 8u) << run.out;
    EXPECT_TRUE(tavelin::testing::IsTimeOfDay(run.out.substr(done - 8, 8))) << run.out;
    EXPECT_NE(run.out.find("Tern V1.3"), std::string::npos) << run.out;
}

TEST(CliUpdateTest, ControllerThatNeverComesBackFailsWithHelp) {
    const ScenarioFile scenario(kNeverBack);
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"), "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<Json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], kScanOne);
    EXPECT_EQ(lines[1], Row(2, "Found 0 Target BL device FAIL i(0)b(0)"));
    EXPECT_EQ(lines[2], Row(2, "Something error, Do Retry!"));
    EXPECT_EQ(lines[3],
              (Json{{"type", "help"},
                    {"help", "If the update failure,"},
                    {"text", std::string("If the update failure, please see ") + kHelpUrl},
                    {"url", kHelpUrl}}));
    EXPECT_EQ(lines[4]["type"], "result");
    EXPECT_EQ(lines[4]["result"], "failure");
    EXPECT_NE(lines[4]["status"], 0);
    EXPECT_EQ(lines[4]["step"], "find_target");
    // The controller is nowhere to be found: the advice says what to do, no command runs yet.
    EXPECT_EQ(lines[4]["repair"]["command"], nullptr);
    ASSERT_TRUE(lines[4]["repair"]["advice"].is_string());
    EXPECT_NE(run.err.find(lines[4]["repair"]["advice"].get<std::string>()), std::string::npos)
        << run.err;
}

TEST(CliUpdateTest, RefusedImageExits3WithBoxAndSplitLogRows) {
    const ScenarioFile scenario(kOneTern);
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.2.bin"), "--json"});
    EXPECT_EQ(run.exitCode, 3);
    const std::vector<Json> expected{
        kScanOne,
        {{"type", "box"},
         {"box", "Warning"},
         {"text",
          "Warning! Selected firmware version is the same as current firmware version.\r\nPlease "
          "select the newer firmware version."}},
        Row(2, "Warning! Selected firmware version is the same as current firmware version."),
        Row(2, "Please select the newer firmware version."),
    };
    EXPECT_EQ(run.JsonLines(), expected);
}

TEST(CliUpdateTest, BootloaderDeviceWithoutConfirmationIsCancelled) {
    const ScenarioFile scenario(kTernAndBootloader);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"),
                               "--device", "1", "--json"});
    EXPECT_EQ(run.exitCode, 3);
    const std::vector<Json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[1], Row(2, "Scan unknown device Done, and Got 1 device(s)."));
    EXPECT_EQ(lines[2]["confirmed"], false);
    EXPECT_EQ(lines[3], Row(2, "Update to \"Tern V1.3\" was cancelled."));
    EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
}

TEST(CliUpdateTest, BootloaderDeviceWithYesIsFlashed) {
    const ScenarioFile scenario(kTernAndBootloader);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"),
                               "--device", "1", "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::vector<Json> lines = run.JsonLines();
    EXPECT_EQ(lines[2]["confirmed"], true);
    EXPECT_EQ(lines.back(), (Json{{"type", "result"},
                                  {"result", "success"},
                                  {"status", 0},
                                  {"now_running", "Tern V1.3"}}));
}

// "now runs" is what the updated controller reports on its own port, never another
// controller that already runs the image's version.
TEST(CliUpdateTest, NowRunningIsReadFromTheUpdatedControllersPortOnly) {
    const ScenarioFile scenario(R"({"clock": "virtual", "devices": [
        {"mode": "application", "identity": "E0 01 02 C2 13"},
        {"mode": "application", "identity": "E0 01 02 C2 12",
         "faults": [{"op": "read", "address": "0xB500", "nth": 3, "count": -1}]}]})");
    const CliRun run = RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"),
                               "--device", "1-2", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(
        run.JsonLines().back(),
        (Json{{"type", "result"}, {"result", "success"}, {"status", 0}, {"now_running", nullptr}}));
}

TEST(CliUpdateTest, TwoBootloaderDevicesOpenHelpAndAreNotUpdated) {
    const ScenarioFile scenario(kTwoBootloaders);
    const CliRun run = RunCli(
        {"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"), "--yes", "--json"});
    EXPECT_EQ(run.exitCode, 3);
    const std::vector<Json> expected{
        Row(0, "Scan Done, and Got 0 device(s)."),
        Row(2, "Scan unknown device Done, and Got 2 device(s)."),
        {{"type", "help"},
         {"help", "If more than 2 unknown devices are detected,"},
         {"text",
          std::string("If more than 2 unknown devices are detected, please see ") + kHelpUrl},
         {"url", kHelpUrl}},
    };
    EXPECT_EQ(run.JsonLines(), expected);
    EXPECT_FALSE(run.err.empty());
}

struct ExitRow {
    const char* name;
    const char* scenario;
    std::vector<std::string> args;  // after --simulate SCENARIO
    int exitCode;
};

class CliExitCodeTest : public ::testing::TestWithParam<ExitRow> {};

TEST_P(CliExitCodeTest, ExitsWithTheDocumentedCodeAndExplains) {
    const ScenarioFile scenario(GetParam().scenario);
    std::vector<std::string> args{"--simulate", scenario.Path()};
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "IMAGE" ? Sample("tern_v1.3.bin") : arg);
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CliExitCodeTest,
    ::testing::Values(
        ExitRow{"NoSuchPosition", kOneTern, {"update", "IMAGE", "--device", "1"}, 4},
        ExitRow{"CheckNoSuchPosition", kOneTern, {"check", "IMAGE", "--device", "7"}, 4},
        ExitRow{"NoDevicesAtAll", kNoDevices, {"update", "IMAGE"}, 4},
        ExitRow{"ListFindsNothing", kNoDevices, {"list"}, 4},
        ExitRow{"ListFindsNothingJson", kNoDevices, {"list", "--json"}, 4},
        ExitRow{"UnknownCommand", kOneTern, {"lst"}, 2}, ExitRow{"NoCommand", kOneTern, {}, 2},
        ExitRow{"UnknownOption", kOneTern, {"list", "--colour"}, 2},
        ExitRow{"MissingImage", kOneTern, {"update"}, 2},
        ExitRow{"NegativePosition", kOneTern, {"check", "IMAGE", "--device", "-1"}, 2},
        ExitRow{"AllWithDevice", kOneTern, {"update", "IMAGE", "--all", "--device", "0"}, 2},
        ExitRow{"KeepGoingWithoutAll", kOneTern, {"update", "IMAGE", "--keep-going"}, 2},
        ExitRow{"BrokenScenario", R"({"clock": "sundial"})", {"list"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliCaptureTest, WritesEveryTransferAlsoAfterAFailure) {
    const ScenarioFile scenario(kNeverBack);
    const std::string pcap = (scenario.Dir() / "run.pcap").string();
    const CliRun run = RunCli(
        {"--simulate", scenario.Path(), "--capture", pcap, "update", Sample("tern_v1.3.bin")});
    EXPECT_EQ(run.exitCode, 1);
    std::string error;
    const auto packets = capture::ReadPcap(pcap, error);
    ASSERT_TRUE(packets.has_value()) << error;
    // At least the identity read of the scan and the bootloader entry, each a submission
    // and a completion.
    EXPECT_GE(packets->size(), 4u);
}

}  // namespace
}  // namespace tavelin::cli::test
