// SPDX-License-Identifier: Apache-2.0
// `backup` and `verify` as a user runs them on the simulator: what they write and refuse to
// write, what verify says, and a fault at every transfer of each, after which no backup is
// left under its final name (nor a temporary one) and the advice says the flash is as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/pcap_reader.h"
#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Every file in `dir` whose name starts with `stem`.
std::vector<std::string> FilesStartingWith(const fs::path& dir, const std::string& stem) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0) names.push_back(name);
    }
    return names;
}

class ReadCommands : public ::testing::Test {
  protected:
    [[nodiscard]] CliRun Cli(std::vector<std::string> args,
                             const std::string& scenario = kOneTern) {
        ScenarioFile file(scenario);
        args.insert(args.begin(), {"--simulate", file.Path()});
        return RunCli(args);
    }
    [[nodiscard]] std::string Out(const std::string& name = "out.bin") const {
        return (m_dir.Dir() / name).string();
    }

    ScenarioFile m_dir{"{}"};  // a fresh folder for the files the commands write
};

TEST_F(ReadCommands, BackupWritesAnImageOfTheSameLayoutAndKeepsAnExistingFile) {
    const CliRun first = Cli({"backup", Out(), "--length", "0x2100"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::uint8_t> backup = ReadBytes(Out());
    ASSERT_EQ(backup.size(), 0x2100u);
    EXPECT_TRUE(std::all_of(backup.begin(), backup.begin() + 0x1800,
                            [](std::uint8_t b) { return b == 0xFF; }));
    const std::vector<std::uint8_t> identity(backup.begin() + 0x2040, backup.begin() + 0x2045);
    EXPECT_EQ(identity, (std::vector<std::uint8_t>{0xE0, 0x01, 0x02, 0xC2, 0x12}));
    EXPECT_EQ(first.err, "");

    const CliRun again = Cli({"backup", Out(), "--length", "0x2000"});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("add --force"), std::string::npos) << again.err;
    EXPECT_EQ(ReadBytes(Out()).size(), 0x2100u);
    const CliRun forced = Cli({"backup", Out(), "--length", "6145", "--force", "--json"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadBytes(Out()).size(), 0x1880u) << "6145 rounded up to a whole block";
    const auto lines = forced.JsonLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["type"], "backup");
    EXPECT_EQ(lines.back()["end"], "0x1880");
    EXPECT_EQ(lines.back()["identity"], nullptr) << "the range ends before 0x2040";
    EXPECT_EQ(FilesStartingWith(m_dir.Dir(), "out.bin").size(), 1u);
}

TEST_F(ReadCommands, BackupRefusesOutputsThatAreNotItsOwn) {
    const std::string image = Out("image.bin");
    WriteBytes(image, std::vector<std::uint8_t>(0x2100, 0x5A));
    fs::create_directory(Out("folder"));
    ScenarioFile scenario(kOneTern);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"the --like image", {"backup", image, "--like", image, "--force"}, "is the image"},
        {"another spelling of it",
         {"backup", (m_dir.Dir() / "." / "image.bin").string(), "--like", image, "--force"},
         "is the image"},
        {"the scenario",
         {"backup", scenario.Path(), "--length", "0x2100", "--force"},
         "is the scenario file"},
        {"the capture",
         {"--capture", Out("cap.pcap"), "backup", Out("cap.pcap"), "--length", "0x2100"},
         "is the capture file"},
        {"a folder", {"backup", Out("folder"), "--length", "0x2100"}, "is a folder"},
        {"a missing folder",
         {"backup", Out("none/out.bin"), "--length", "0x2100"},
         "does not exist"},
        {"no range", {"backup", Out()}, "--like IMAGE or --length N"},
        {"a range below the application area",
         {"backup", Out(), "--length", "0x1800"},
         "must end above 0x1800"},
        {"a range beyond 24 bits",
         {"backup", Out(), "--length", "0x1000001"},
         "at most at 0x1000000"},
        {"a length that is no number",
         {"backup", Out(), "--length", "12k"},
         "must end above 0x1800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--simulate", scenario.Path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "it scanned before refusing";
    }
    EXPECT_EQ(ReadBytes(image), std::vector<std::uint8_t>(0x2100, 0x5A));
    EXPECT_FALSE(fs::exists(Out("cap.pcap")));
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(ReadCommands, VerifySaysMatchesOrTheFirstDifference) {
    ASSERT_EQ(Cli({"backup", Out(), "--length", "0x2100"}).exitCode, 0);
    const CliRun same = Cli({"verify", Out()});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_NE(same.out.find("\nmatches\n"), std::string::npos) << same.out;

    std::vector<std::uint8_t> planted = ReadBytes(Out());
    const std::uint8_t flashed = planted[0x1A05];
    planted[0x1A05] = static_cast<std::uint8_t>(flashed ^ 0x26);
    planted[0x1F00] ^= 0x01;  // a later difference is not the first
    WriteBytes(Out("planted.bin"), planted);
    const CliRun differs = Cli({"verify", Out("planted.bin"), "--json"});
    EXPECT_EQ(differs.exitCode, 1);
    const auto lines = differs.JsonLines();
    ASSERT_FALSE(lines.empty());
    char read[8];
    std::snprintf(read, sizeof read, "0x%02X", flashed);
    char expected[8];
    std::snprintf(expected, sizeof expected, "0x%02X", planted[0x1A05]);
    EXPECT_EQ(lines.back(), (nlohmann::ordered_json{{"type", "verify"},
                                                    {"matches", false},
                                                    {"address", "0x1A05"},
                                                    {"expected", expected},
                                                    {"read", read}}));
}

TEST_F(ReadCommands, UpdateWithBackupKeepsTheRangeItErasesBeforeErasing) {
    const std::string image = Sample("tern_v1.3.bin");
    ASSERT_EQ(Cli({"backup", Out("like.bin"), "--like", image}).exitCode, 0);
    const CliRun update = Cli({"update", image, "--backup", Out(), "--json"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(ReadBytes(Out()), ReadBytes(Out("like.bin")));
    const auto lines = update.JsonLines();
    const auto backup = std::find_if(lines.begin(), lines.end(),
                                     [](const auto& line) { return line["type"] == "backup"; });
    const auto erase = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.value("text", "") == "Do Erase";
    });
    ASSERT_NE(backup, lines.end());
    EXPECT_LT(backup, erase) << "the backup is written before the erase";

    const CliRun onImage = Cli({"update", image, "--backup", image, "--force"});
    EXPECT_EQ(onImage.exitCode, 2);
    EXPECT_NE(onImage.err.find("is the firmware image"), std::string::npos) << onImage.err;
    EXPECT_EQ(onImage.out, "") << "it scanned before refusing";
}

// The transfers a clean run of `args` makes, counted in its capture.
int CleanTransfers(const std::vector<std::string>& args, const fs::path& pcap) {
    ScenarioFile scenario(kOneTern);
    std::vector<std::string> all = {"--simulate", scenario.Path(), "--capture", pcap.string()};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(RunCli(all).exitCode, 0);
    std::string error;
    const auto packets = capture::ReadPcap(pcap, error);
    EXPECT_TRUE(packets.has_value()) << error;
    int submitted = 0;
    for (const capture::PcapPacket& packet : packets.value_or(std::vector<capture::PcapPacket>{}))
        if (packet.header.type == 'S') ++submitted;
    return submitted;
}

std::string FaultScenario(int k, const char* effect) {
    return std::string(R"({"clock": "virtual", "devices": [{"mode": "application",
        "identity": "E0 01 02 C2 12", "faults": [{"nth": )") +
           std::to_string(k) + R"(, "effect": ")" + effect + R"("}]}]})";
}

struct SweepRow {
    const char* name;
    bool backup;  // else verify
    const char* effect;
    friend void PrintTo(const SweepRow& row, std::ostream* os) { *os << row.name; }
};

class ReadCommandSweep : public ReadCommands, public ::testing::WithParamInterface<SweepRow> {};

TEST_P(ReadCommandSweep, AFaultAtEveryTransferLeavesNoBackupAndSaysTheFlashIsUnchanged) {
    const SweepRow& row = GetParam();
    ASSERT_EQ(Cli({"backup", Out("reference.bin"), "--length", "0x2100"}).exitCode, 0);
    const std::vector<std::uint8_t> reference = ReadBytes(Out("reference.bin"));
    const std::vector<std::string> args =
        row.backup ? std::vector<std::string>{"backup", Out(), "--length", "0x2100"}
                   : std::vector<std::string>{"verify", Out("reference.bin")};
    const int transfers = CleanTransfers(args, Out("clean.pcap"));
    ASSERT_GT(transfers, 100);
    int failures = 0;
    for (int k = 1; k <= transfers; ++k) {
        SCOPED_TRACE("fault at transfer " + std::to_string(k));
        fs::remove(Out());
        const CliRun run = Cli(args, FaultScenario(k, row.effect));
        EXPECT_EQ(FilesStartingWith(m_dir.Dir(), "out.bin.").size(), 0u) << "a temporary left";
        if (run.exitCode == 0) {
            if (row.backup) {
                EXPECT_EQ(ReadBytes(Out()), reference);
            }
            continue;
        }
        ++failures;
        EXPECT_FALSE(fs::exists(Out())) << "a backup written by a failed session";
        if (k == 1) continue;  // the scan itself failed: nothing was sent
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("the flash was not changed"), std::string::npos) << run.err;
    }
    EXPECT_GT(failures, transfers / 2);
}

// A failed read tells a script the step and the repair in the shape an update's result has,
// and the advice it carries is the one on stderr.
TEST_F(ReadCommands, AFailedReadReportsItsStepAndRepairAsAnUpdateDoes) {
    const std::vector<std::string> args{"backup", Out(), "--length", "0x2100", "--json"};
    const int transfers =
        CleanTransfers({"backup", Out(), "--length", "0x2100"}, Out("clean.pcap"));
    ASSERT_GT(transfers, 100);
    fs::remove(Out());
    // A failure in the middle of the read pass.
    const CliRun run = Cli(args, FaultScenario(transfers / 2, "fail"));
    ASSERT_EQ(run.exitCode, 1) << run.err;
    const std::vector<nlohmann::ordered_json> lines = run.JsonLines();
    ASSERT_FALSE(lines.empty()) << run.out;
    const nlohmann::ordered_json& last = lines.back();
    EXPECT_EQ(last["type"], "backup");
    EXPECT_EQ(last["written"], false);
    EXPECT_EQ(last["step"], "read");
    EXPECT_NE(last["status"], 0);
    ASSERT_TRUE(last["repair"]["advice"].is_string()) << last.dump();
    EXPECT_NE(run.err.find(last["repair"]["advice"].get<std::string>()), std::string::npos)
        << run.err;
    // The controller stays on the bus: the command to run again names it by its port.
    ASSERT_TRUE(last.at("repair").at("command").is_string()) << last.dump();
    const std::string command = last.at("repair").at("command").get<std::string>();
    EXPECT_NE(command.find("backup "), std::string::npos) << command;
    EXPECT_NE(command.find("--device "), std::string::npos) << command;
    EXPECT_NE(run.err.find(command), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Effects, ReadCommandSweep,
                         ::testing::Values(SweepRow{"BackupFail", true, "fail"},
                                           SweepRow{"BackupLostAck", true, "lost_ack"},
                                           SweepRow{"BackupDisconnect", true, "disconnect"},
                                           SweepRow{"BackupBusy", true, "busy"},
                                           SweepRow{"VerifyFail", false, "fail"},
                                           SweepRow{"VerifyLostAck", false, "lost_ack"},
                                           SweepRow{"VerifyDisconnect", false, "disconnect"},
                                           SweepRow{"VerifyBusy", false, "busy"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin::cli::test
