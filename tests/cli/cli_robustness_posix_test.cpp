// SPDX-License-Identifier: Apache-2.0
// The CLI against hostile surroundings: stop signals during an update, a closed stdout,
// paths that are not files, capture paths that must not be written, and the messages a user
// gets for each.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kTernInBootloader = R"({"clock": "virtual", "devices": [
    {"mode": "bootloader", "identity": "E0 01 02 C2 12"}]})";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CliSignalTest, StopSignalsDuringAnUpdateAreRefusedAndTheUpdateCompletes) {
    const ScenarioFile scenario(kOneTern);
    // Pending from the start, they reach the process exactly when the update's guard takes
    // them: the moment a real stop would cut the reflash short.
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"), "--json"},
               {.closedStdout = false,
                .pendingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT},
                .fileSizeLimit = std::nullopt});
    EXPECT_EQ(run.killedBySignal, 0);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"Ctrl-C (SIGINT)", "SIGTERM", "SIGHUP", "SIGQUIT"}) {
        EXPECT_THAT(run.err, HasSubstr(std::string("not stopping the update on ") + name +
                                       ": stopping now would leave the controller unusable."))
            << run.err;
    }
    EXPECT_EQ(run.JsonLines().back()["result"], "success");
}

TEST(CliSignalTest, AClosedStdoutDoesNotStopTheUpdate) {
    const ScenarioFile scenario(kOneTern);
    const std::string pcap = (scenario.Dir() / "run.pcap").string();
    const CliRun run = RunCli(
        {"--simulate", scenario.Path(), "--capture", pcap, "update", Sample("tern_v1.3.bin")},
        {.closedStdout = true, .pendingSignals = {}, .fileSizeLimit = std::nullopt});
    EXPECT_EQ(run.killedBySignal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;  // 0 only when the new firmware runs
    std::string error;
    EXPECT_TRUE(capture::ReadPcap(pcap, error)) << error;
}

// ---- files given by path -------------------------------------------------------------

// A scratch directory with the bad files of the table below.
class BadFiles {
  public:
    BadFiles() : m_scenario("{}") {
        const fs::path dir = m_scenario.Dir();
        ::mkfifo((dir / "fifo").c_str(), 0600);
        fs::create_directory(dir / "directory");
        std::ofstream(dir / "huge.bin").put('x');
        fs::resize_file(dir / "huge.bin", 32u * 1024 * 1024 + 1);  // sparse
        std::ofstream(dir / "huge.json").put('{');
        fs::resize_file(dir / "huge.json", 1024 * 1024 + 1);
        std::ofstream(dir / "plain") << "x";
    }
    [[nodiscard]] fs::path Dir() const { return m_scenario.Dir(); }

  private:
    ScenarioFile m_scenario;
};

struct BadFileRow {
    const char* name;
    const char* path;     // in the scratch directory, or absolute
    const char* command;  // "info", "check", "update", or "simulate" (the scenario file)
    int exitCode;
    const char* message;
};

class CliBadFileTest : public ::testing::TestWithParam<BadFileRow> {};

TEST_P(CliBadFileTest, IsRefusedInOneLine) {
    const BadFileRow& row = GetParam();
    const BadFiles files;
    const fs::path path =
        fs::path(row.path).is_absolute() ? fs::path(row.path) : files.Dir() / row.path;
    const ScenarioFile scenario(kOneTern);
    const std::string command = row.command;
    std::vector<std::string> args{"--simulate", scenario.Path(), command, path.string()};
    if (command == "simulate") args = {"--simulate", path.string(), "list"};
    if (command == "info") args = {"info", path.string()};
    if (command == "update") args.push_back("--yes");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(row.message));
    EXPECT_THAT(run.err, HasSubstr(path.string()));
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
}

constexpr const char* kNotRegular = "is not a regular file";

INSTANTIATE_TEST_SUITE_P(
    Paths, CliBadFileTest,
    ::testing::Values(
        BadFileRow{"InfoFifo", "fifo", "info", 2, kNotRegular},
        BadFileRow{"CheckFifo", "fifo", "check", 2, kNotRegular},
        BadFileRow{"UpdateFifo", "fifo", "update", 2, kNotRegular},
        BadFileRow{"ScenarioFifo", "fifo", "simulate", 2, kNotRegular},
        BadFileRow{"InfoDirectory", "directory", "info", 2, kNotRegular},
        BadFileRow{"CheckDirectory", "directory", "check", 2, kNotRegular},
        BadFileRow{"UpdateDirectory", "directory", "update", 2, kNotRegular},
        BadFileRow{"ScenarioDirectory", "directory", "simulate", 2, kNotRegular},
        BadFileRow{"InfoEndlessDevice", "/dev/zero", "info", 2, kNotRegular},
        BadFileRow{"CheckEmptyDevice", "/dev/null", "check", 2, kNotRegular},
        BadFileRow{"UpdateEndlessDevice", "/dev/zero", "update", 2, kNotRegular},
        BadFileRow{"ScenarioEndlessDevice", "/dev/zero", "simulate", 2, kNotRegular},
        BadFileRow{"InfoOversize", "huge.bin", "info", 2, "is larger than 33554432 bytes"},
        BadFileRow{"CheckOversize", "huge.bin", "check", 2, "is larger than 33554432 bytes"},
        BadFileRow{"UpdateOversize", "huge.bin", "update", 2, "is larger than 33554432 bytes"},
        BadFileRow{"ScenarioOversize", "huge.json", "simulate", 2, "is larger than 1048576 bytes"},
        // Unreadable: a path through a plain file cannot be opened even by root.
        BadFileRow{"InfoUnreadable", "plain/image.bin", "info", 3, "cannot read"},
        BadFileRow{"UpdateUnreadable", "plain/image.bin", "update", 3, "cannot read"},
        BadFileRow{"ScenarioUnreadable", "plain/scenario.json", "simulate", 2, "does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliBadFileTest, FileWithoutReadPermission) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions say";
    const ScenarioFile scenario(kOneTern);
    const fs::path image = scenario.Dir() / "locked.bin";
    fs::copy_file(Sample("tern_v1.3.bin"), image);
    fs::permissions(image, fs::perms::none);
    const CliRun info = RunCli({"info", image.string()});
    EXPECT_EQ(info.exitCode, 3);
    EXPECT_THAT(info.err, HasSubstr("cannot read"));
    const CliRun update = RunCli({"--simulate", scenario.Path(), "update", image.string()});
    EXPECT_EQ(update.exitCode, 3);
    EXPECT_THAT(update.err, HasSubstr("cannot read " + image.string()));
}

// ---- capture files -------------------------------------------------------------------

struct CaptureRow {
    const char* name;
    // The capture path in the scenario's directory, which holds "scenario.json" and the
    // image "image.bin"; empty when the row cannot be set up here.
    std::function<fs::path(const fs::path& dir, const fs::path& image)> capturePath;
    const char* message;
    bool imageThroughLink = false;  // the command reads the image through a link
};

class CliCaptureRefusedTest : public ::testing::TestWithParam<CaptureRow> {};

TEST_P(CliCaptureRefusedTest, IsAUsageErrorBeforeAnyTransfer) {
    const ScenarioFile scenario(kOneTern);
    const fs::path image = scenario.Dir() / "image.bin";
    fs::copy_file(Sample("tern_v1.3.bin"), image);
    const std::string before = ReadAll(image);
    const std::string scenarioBefore = ReadAll(scenario.Path());
    const fs::path capture = GetParam().capturePath(scenario.Dir(), image);
    if (capture.empty()) GTEST_SKIP() << "needs root";
    std::error_code ignored;  // a path too long has no type
    const fs::file_type typeBefore = fs::symlink_status(capture, ignored).type();
    fs::path imageArg = image;
    if (GetParam().imageThroughLink) {
        imageArg = scenario.Dir() / "image-link.bin";
        fs::create_symlink(image, imageArg);
    }
    const CliRun run = RunCli({"--simulate", scenario.Path(), "--capture", capture.string(),
                               "update", imageArg.string(), "--json"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr(GetParam().message));
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_TRUE(run.out.empty()) << "nothing may happen before the capture is open: " << run.out;
    EXPECT_EQ(ReadAll(image), before);
    EXPECT_EQ(ReadAll(scenario.Path()), scenarioBefore);
    EXPECT_EQ(fs::symlink_status(capture, ignored).type(), typeBefore)
        << "the target must stay as it was";
    for (const auto& entry : fs::directory_iterator(scenario.Dir())) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".partial")));
    }
}

fs::path Socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the socket file stays
    return bound ? path : fs::path("/nonexistent-socket-dir") / "socket";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CliCaptureRefusedTest,
    ::testing::Values(
        CaptureRow{"MissingDirectory",
                   [](const fs::path& dir, const fs::path&) { return dir / "nope" / "run.pcap"; },
                   "does not exist"},
        CaptureRow{"Directory", [](const fs::path& dir, const fs::path&) { return dir; },
                   "is a directory"},
        CaptureRow{"TheImageItself", [](const fs::path&, const fs::path& image) { return image; },
                   "is the firmware image itself"},
        CaptureRow{"TheImageThroughALink",
                   [](const fs::path& dir, const fs::path& image) {
                       fs::create_symlink(image, dir / "link.pcap");
                       return dir / "link.pcap";
                   },
                   "is the firmware image itself"},
        CaptureRow{"TheImageTheCommandReadsThroughALink",
                   [](const fs::path&, const fs::path& image) { return image; },
                   "is the firmware image itself", true},
        CaptureRow{"TheScenarioFile",
                   [](const fs::path& dir, const fs::path&) { return dir / "scenario.json"; },
                   "is the scenario file itself"},
        CaptureRow{"AFifo",
                   [](const fs::path& dir, const fs::path&) {
                       ::mkfifo((dir / "fifo").c_str(), 0600);
                       return dir / "fifo";
                   },
                   "is a FIFO, not a file"},
        CaptureRow{"ASocket",
                   [](const fs::path& dir, const fs::path&) { return Socket(dir / "sock"); },
                   "is a socket, not a file"},
        CaptureRow{"ADeviceNode",
                   [](const fs::path& dir, const fs::path&) {
                       // A copy of /dev/null: the capture must not replace it with a file.
                       const fs::path node = dir / "null";
                       if (::geteuid() != 0) return fs::path();
                       return ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                                  ? node
                                  : fs::path();
                   },
                   "is a device, not a file"},
        CaptureRow{"ANameTooLong",
                   [](const fs::path& dir, const fs::path&) {
                       return dir / (std::string(256, 'n') + ".pcap");
                   },
                   "too long"},
        CaptureRow{"ADirectoryPathTooLong",
                   [](const fs::path& dir, const fs::path&) {
                       fs::path deep = dir;
                       for (int i = 0; i < 20; ++i) deep /= std::string(250, 'd');
                       return deep / "run.pcap";
                   },
                   "the path is too long"}),
    [](const auto& info) { return std::string(info.param.name); });

// The capture's temporary name stays within the file system's limit of 255 bytes.
TEST(CliCaptureTest, NamesUpToTheFileSystemLimitWork) {
    const ScenarioFile scenario(kOneTern);
    for (const std::size_t length : {241u, 250u, 255u}) {
        const std::string name = std::string(length - 5, 'c') + ".pcap";
        const fs::path capture = scenario.Dir() / name;
        const CliRun run = RunCli({"--simulate", scenario.Path(), "--capture", capture.string(),
                                   "update", Sample("tern_v1.3.bin")});
        EXPECT_EQ(run.exitCode, 0) << length << ": " << run.err;
        std::string error;
        EXPECT_TRUE(capture::ReadPcap(capture, error)) << length << ": " << error;
    }
    for (const auto& entry : fs::directory_iterator(scenario.Dir())) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".partial")));
    }
}

// A file size limit that the capture outgrows (`ulimit -f`, SIGXFSZ at its default action):
// its writes fail as on a full disk, and the signal must not cut the reflash short.
TEST(CliCaptureTest, ACaptureThatCannotBeCompletedIsExitFiveSaidOnce) {
    const ScenarioFile scenario(kOneTern);
    const fs::path capture = scenario.Dir() / "run.pcap";
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "--capture", capture.string(), "update",
                Sample("tern_v1.3.bin"), "--json"},
               {.closedStdout = false, .pendingSignals = {}, .fileSizeLimit = 64 * 1024});
    EXPECT_EQ(run.killedBySignal, 0);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(run.JsonLines().back()["result"], "success") << "the update itself worked";
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_THAT(run.err, HasSubstr("the capture is incomplete"));
    EXPECT_FALSE(fs::exists(capture)) << "never a half capture under the final name";
}

TEST(CliCaptureTest, ReplacesALinkAtTheFinalNameInsteadOfWritingThroughIt) {
    const ScenarioFile scenario(kOneTern);
    const fs::path victim = scenario.Dir() / "victim.txt";
    std::ofstream(victim) << "keep me";
    const fs::path capture = scenario.Dir() / "run.pcap";
    fs::create_symlink(victim, capture);
    const CliRun run = RunCli({"--simulate", scenario.Path(), "--capture", capture.string(),
                               "update", Sample("tern_v1.3.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(capture));
    std::string error;
    const auto packets = capture::ReadPcap(capture, error);
    ASSERT_TRUE(packets) << error;
    EXPECT_GT(packets->size(), 100u);  // the whole reflash
    for (const auto& entry : fs::directory_iterator(scenario.Dir())) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".partial")));
    }
}

TEST(CliCaptureTest, CommandsWithoutTransfersSaySo) {
    const ScenarioFile scenario(kOneTern);
    const fs::path capture = scenario.Dir() / "run.pcap";
    const CliRun run = RunCli({"--capture", capture.string(), "info", Sample("tern_v1.3.bin")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("`info` makes no USB transfers"));
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(fs::exists(capture));
}

// ---- messages ------------------------------------------------------------------------

TEST(CliMessageTest, DevicePositionThatIsNotOneSaysWhereToFindPositions) {
    const ScenarioFile scenario(kOneTern);
    for (const char* position : {"-1", "abc", "99999999999999999999"}) {
        const CliRun run = RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"),
                                   "--device", position});
        EXPECT_EQ(run.exitCode, 2) << position;
        EXPECT_THAT(run.err,
                    HasSubstr("must be a list position 0, 1, ... or a port such as 1-2.3; run "
                              "'tavelin-cli list'"));
        EXPECT_THAT(run.err, Not(HasSubstr("e+308"))) << run.err;
    }
}

TEST(CliMessageTest, AdviceFitsWhatWasWrong) {
    const ScenarioFile tern(kOneTern);
    const CliRun tooShort =
        RunCli({"--simulate", tern.Path(), "update", Sample("too_short.bin"), "--json"});
    EXPECT_EQ(tooShort.exitCode, 3);
    EXPECT_THAT(tooShort.err, HasSubstr("too short to be a firmware image (8261 bytes"));
    EXPECT_THAT(tooShort.err, Not(HasSubstr("newer")));

    const ScenarioFile bootloader(kTernInBootloader);
    const CliRun unconfirmed =
        RunCli({"--simulate", bootloader.Path(), "update", Sample("tern_v1.3.bin"), "--json"});
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_THAT(unconfirmed.err, HasSubstr("add --yes"));
    EXPECT_EQ(LineCount(unconfirmed.err), 1u) << unconfirmed.err;

    // The warning box says what is wrong and what to choose: once, not again as its log rows
    // nor as advice.
    const CliRun older = RunCli({"--simulate", tern.Path(), "update", Sample("tern_v1.1.bin")});
    EXPECT_EQ(older.exitCode, 3);
    const std::string warning = "Selected firmware version is older than the current firmware";
    const std::size_t first = older.out.find(warning);
    ASSERT_NE(first, std::string::npos) << older.out;
    EXPECT_EQ(older.out.find(warning, first + 1), std::string::npos) << older.out;
    EXPECT_EQ(older.out.find("Please select the newer firmware"),
              older.out.rfind("Please select the newer firmware"))
        << older.out;
    EXPECT_EQ(older.err, "") << older.err;
}

TEST(CliMessageTest, BrokenScenarioJsonIsASentenceWithLineAndColumn) {
    const ScenarioFile scenario("{\"clock\": \"virtual\",\n \"devices\": [}\n");
    const CliRun run = RunCli({"--simulate", scenario.Path(), "list"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr(scenario.Path() + ": invalid JSON at line 2, column 14"));
    EXPECT_THAT(run.err, Not(HasSubstr("json.exception")));
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
}

}  // namespace
}  // namespace tavelin::cli::test
