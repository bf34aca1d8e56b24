// SPDX-License-Identifier: Apache-2.0
// `update` as a user runs it when something is off: a file swapped while the prompt waits,
// a repair after an interrupted update, an image larger than the controller.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "cli_process.h"

extern char** environ;

namespace tavelin::cli::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kOneBootloader = R"({"clock": "virtual", "devices": [
    {"mode": "bootloader"}]})";
constexpr const char* kPrompt = "Update? [y/N] ";
constexpr int kPromptTimeoutMs = 60'000;  // only bounds a broken run; a good one is quick

Json Row(int level, const std::string& text) {
    return {{"type", "log"}, {"level", level}, {"text", text}};
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Reads from fd until `until` has arrived (or, with an empty `until`, to the end).
void ReadUntil(int fd, std::string& text, const std::string& until) {
    while (until.empty() || text.find(until) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, kPromptTimeoutMs) <= 0) return;
        char chunk[512];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return;
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// tavelin-cli with a terminal on stdin, as a user at the keyboard has it: waits for the
// y/N prompt on stderr, lets the test act, then types `answer`.
CliRun RunAtPrompt(const std::vector<std::string>& args, const std::function<void()>& atPrompt,
                   const std::string& answer) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    EXPECT_EQ(::grantpt(terminal), 0);
    EXPECT_EQ(::unlockpt(terminal), 0);
    const std::string keyboard = ::ptsname(terminal);
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("tavelin_prompt_" + std::to_string(::getpid()) + ".out");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, keyboard.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv{TAVELIN_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    cargs.reserve(argv.size() + 1);
    for (std::string& arg : argv) cargs.push_back(arg.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, TAVELIN_CLI_PATH, &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);

    CliRun run;
    if (spawned == 0) {
        ReadUntil(err[0], run.err, kPrompt);
        EXPECT_NE(run.err.find(kPrompt), std::string::npos) << "no prompt: " << run.err;
        atPrompt();
        EXPECT_EQ(::write(terminal, answer.data(), answer.size()),
                  static_cast<ssize_t>(answer.size()));
        ReadUntil(err[0], run.err, "");
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    ::close(err[0]);
    ::close(terminal);
    std::ifstream in(out, std::ios::binary);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(out);
    return run;
}

// Register writes a capture holds: the scan only reads, so any write means the controller
// was sent commands.
std::size_t CapturedWrites(const std::filesystem::path& pcap) {
    std::string error;
    const auto packets = capture::ReadPcap(pcap, error);
    EXPECT_TRUE(packets.has_value()) << error;
    std::size_t writes = 0;
    for (const capture::PcapPacket& packet : packets.value_or(std::vector<capture::PcapPacket>{}))
        if (packet.header.type == 'S' && packet.header.setup[0] == 0x40) ++writes;
    return writes;
}

struct ChangeRow {
    const char* name;
    // Changes the checked file (given its checked bytes) while the prompt waits.
    void (*change)(const std::filesystem::path& image, const std::vector<std::uint8_t>& checked);
};

// The file changes while the confirmation waits. What was checked is not what would be
// flashed, so the controller is never written to; the user is told what happened, and since
// nothing was sent, no repair is advised.
class CliImageChangedTest : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(CliImageChangedTest, AtThePromptNothingIsSentAndItIsSaid) {
    const ScenarioFile scenario(kOneBootloader);
    const std::filesystem::path image = scenario.Dir() / "image.bin";
    const std::vector<std::uint8_t> checked = ReadBytes(Sample("tern_v1.3.bin"));
    ASSERT_GT(checked.size(), 0x3000u);
    WriteBytes(image, checked);
    const std::filesystem::path pcap = scenario.Dir() / "run.pcap";

    const CliRun run = RunAtPrompt(
        {"--simulate", scenario.Path(), "--capture", pcap.string(), "update", image.string(),
         "--json"},
        [&] { GetParam().change(image, checked); }, "y\n");

    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::vector<Json> lines = run.JsonLines();
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2], Row(2, "This tool is not support target device!"));
    EXPECT_EQ(lines.back()["result"], "image_changed");
    EXPECT_NE(run.err.find("tavelin-cli: the image file changed after it was checked; nothing was "
                           "sent to the controller\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("update failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("recovery"), std::string::npos) << run.err;
    EXPECT_EQ(CapturedWrites(pcap), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CliImageChangedTest,
    ::testing::Values(
        // Same length and identity block, one byte different in the application area.
        ChangeRow{"RenamedOver",
                  [](const std::filesystem::path& image, const std::vector<std::uint8_t>& checked) {
                      std::vector<std::uint8_t> bytes = checked;
                      bytes[0x3000] ^= 0xFF;
                      const std::filesystem::path other = image.parent_path() / "other.bin";
                      WriteBytes(other, bytes);
                      std::filesystem::rename(other, image);
                  }},
        ChangeRow{"RewrittenInPlace",
                  [](const std::filesystem::path& image, const std::vector<std::uint8_t>& checked) {
                      std::vector<std::uint8_t> bytes = checked;
                      bytes[0x1800] ^= 0x01;
                      WriteBytes(image, bytes);
                  }},
        ChangeRow{"Deleted",
                  [](const std::filesystem::path& image, const std::vector<std::uint8_t>&) {
                      std::filesystem::remove(image);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerRow {
    const char* name;
    const char* typed;
};

// Only "y" or "yes" flashes: Enter alone, "n" and anything else leave the controller alone.
class CliPromptAnswerTest : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(CliPromptAnswerTest, OtherThanYesNeverFlashes) {
    const ScenarioFile scenario(kOneBootloader);
    const std::filesystem::path pcap = scenario.Dir() / "run.pcap";
    const CliRun run = RunAtPrompt(
        {"--simulate", scenario.Path(), "--capture", pcap.string(), "update",
         Sample("tern_v1.3.bin"), "--json"},
        [] {}, GetParam().typed);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::vector<Json> lines = run.JsonLines();
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2]["confirmed"], false);
    EXPECT_EQ(lines.back(), Row(2, "Update to \"Tern V1.3\" was cancelled."));
    EXPECT_EQ(CapturedWrites(pcap), 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, CliPromptAnswerTest,
                         ::testing::Values(AnswerRow{"EnterAlone", "\n"}, AnswerRow{"n", "n\n"},
                                           AnswerRow{"CapitalN", "N\n"}, AnswerRow{"no", "no\n"},
                                           AnswerRow{"ja", "ja\n"}, AnswerRow{"yess", "yess\n"},
                                           AnswerRow{"q", "q\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same run with the file left alone flashes it: the prompt itself is not what failed.
TEST(CliUpdateSafetyTest, ImageLeftAloneAtThePromptIsFlashed) {
    const ScenarioFile scenario(kOneBootloader);
    const std::filesystem::path image = scenario.Dir() / "image.bin";
    WriteBytes(image, ReadBytes(Sample("tern_v1.3.bin")));
    const CliRun run = RunAtPrompt(
        {"--simulate", scenario.Path(), "update", image.string(), "--json"}, [] {}, "y\n");
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.JsonLines().back()["result"], "success");
}

struct RepairRow {
    const char* name;
    const char* image;
    const char* option;
    std::string notice;
};

class CliRepairTest : public ::testing::TestWithParam<RepairRow> {};

// After an interrupted update the controller may report the version being installed; the
// options let the same (or an older) image through, and each use shows as a log row.
TEST_P(CliRepairTest, OptionAcceptsTheImageAndSaysSo) {
    const ScenarioFile scenario(kOneTern);
    const RepairRow& row = GetParam();
    const CliRun refused = RunCli({"--simulate", scenario.Path(), "update", Sample(row.image)});
    EXPECT_EQ(refused.exitCode, 3) << "without the option the image is refused";

    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "update", Sample(row.image), row.option, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::vector<Json> lines = run.JsonLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], Row(0, row.notice));
    EXPECT_EQ(lines.back()["result"], "success");
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliRepairTest,
    ::testing::Values(
        RepairRow{"AllowReinstall", "tern_v1.2.bin", "--allow-reinstall",
                  "Selected firmware version is the same as current firmware version: "
                  "reinstalling \"Tern V1.2\" as requested."},
        RepairRow{"AllowOlder", "tern_v1.1.bin", "--allow-older",
                  "Selected firmware version is older than the current firmware version: "
                  "installing \"Tern V1.1\" as requested."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliRepairOptionsTest, DoNotLetAnotherProductThrough) {
    const ScenarioFile scenario(kOneTern);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "update", Sample("wren_v1.5.bin"),
                               "--allow-reinstall", "--allow-older"});
    EXPECT_EQ(run.exitCode, 3);
}

// 128 KiB of image for a controller with 64 KiB of flash: half of it cannot be written, so
// the update must fail, never end in "Update Bin Done!".
TEST(CliUpdateSafetyTest, ImageLargerThanTheFlashFails) {
    const ScenarioFile scenario(R"({"clock": "virtual", "devices": [
        {"mode": "application", "identity": "E0 01 02 C2 12", "flash_size": 65536}]})");
    std::vector<std::uint8_t> image = ReadBytes(Sample("tern_v1.3.bin"));
    image.resize(0x20000, 0xFF);
    const std::filesystem::path path = scenario.Dir() / "large.bin";
    WriteBytes(path, image);

    const CliRun run = RunCli({"--simulate", scenario.Path(), "update", path.string(), "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out.find("Update Bin Done!"), std::string::npos) << run.out;
    EXPECT_EQ(run.JsonLines().back()["result"], "failure");
}

// Past the 24-bit command addresses (sparse on disk): refused by the check, nothing sent.
TEST(CliUpdateSafetyTest, ImageBeyondTheCommandAddressSpaceIsRefused) {
    const ScenarioFile scenario(kOneTern);
    const std::filesystem::path path = scenario.Dir() / "huge.bin";
    WriteBytes(path, ReadBytes(Sample("tern_v1.3.bin")));
    std::filesystem::resize_file(path, 0x1000001);
    const std::filesystem::path pcap = scenario.Dir() / "run.pcap";

    const CliRun run = RunCli({"--simulate", scenario.Path(), "--capture", pcap.string(), "update",
                               path.string(), "--json"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.out.find("Selected firmware is too large for the controller."), std::string::npos)
        << run.out;
    EXPECT_EQ(CapturedWrites(pcap), 0u);
}

}  // namespace
}  // namespace tavelin::cli::test
