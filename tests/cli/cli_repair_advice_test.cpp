// SPDX-License-Identifier: Apache-2.0
// Advice that names the controller: with another controller of the product connected, the
// entry to repair is not at position 0, and neither the failure hint nor a stray --yes or
// --allow-reinstall may send the image to the wrong one.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/user_docs.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "cli_process.h"

namespace tavelin::cli::test {
namespace {

using Json = nlohmann::ordered_json;

// A "Tern V1.2" that stays as it is, listed first, and a second one whose update fails at
// the erase: it is left in its bootloader, listed after the first.
constexpr const char* kSecondFailsAtErase = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"},
    {"mode": "application", "identity": "E0 01 02 C2 12",
     "faults": [{"op": "write", "address": "0x0444"}]}]})";
// What a user finds afterwards: the same two, the second waiting in its bootloader.
constexpr const char* kTernAndBootloader = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"},
    {"mode": "bootloader"}]})";
constexpr const char* kTwoTerns = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"},
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kTernAndWren = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"},
    {"mode": "application", "identity": "E0 01 02 C3 12"}]})";

constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint16_t kRegIdentity = 0xB500;

std::uint16_t SetupIndex(const capture::PcapPacket& packet) {
    return static_cast<std::uint16_t>(packet.header.setup[4] | (packet.header.setup[5] << 8));
}

// Which devices of a capture were written to, and which answered the identity read with
// `identity` (the controller that must be left alone).
struct CapturedDevices {
    std::set<int> written;
    std::set<int> withIdentity;
};

CapturedDevices ReadCapture(const std::string& pcap, const std::vector<std::uint8_t>& identity) {
    std::string error;
    const auto packets = capture::ReadPcap(pcap, error);
    EXPECT_TRUE(packets.has_value()) << error;
    CapturedDevices devices;
    std::set<std::uint64_t> identityReads;  // URB ids of the submissions
    for (const capture::PcapPacket& packet : packets.value_or(std::vector<capture::PcapPacket>{})) {
        const capture::UsbmonHeader& header = packet.header;
        if (header.type == 'S' && header.setup[0] == kVendorOut)
            devices.written.insert(header.devnum);
        if (header.type == 'S' && SetupIndex(packet) == kRegIdentity)
            identityReads.insert(header.id);
        if (header.type == 'C' && identityReads.count(header.id) != 0 && packet.payload == identity)
            devices.withIdentity.insert(header.devnum);
    }
    return devices;
}

// The device number that answered the capture's first bootloader identity read.
int FirstZeroIdentity(const std::string& pcap) {
    std::string error;
    std::set<std::uint64_t> identityReads;
    for (const capture::PcapPacket& packet :
         capture::ReadPcap(pcap, error).value_or(std::vector<capture::PcapPacket>{})) {
        if (packet.header.type == 'S' && SetupIndex(packet) == kRegIdentity)
            identityReads.insert(packet.header.id);
        if (packet.header.type == 'C' && identityReads.count(packet.header.id) != 0 &&
            packet.payload == std::vector<std::uint8_t>(5, 0))
            return packet.header.devnum;
    }
    return -1;
}

// The arguments after "update IMAGE" in the hint's command line.
std::vector<std::string> HintedOptions(const std::string& err, const std::string& image) {
    const std::string command = "tavelin-cli update " + image + " ";
    const std::size_t at = err.find(command);
    if (at == std::string::npos) return {};
    const std::size_t from = at + command.size();
    const std::string options = err.substr(
        from, err.find(" (" + std::string(ThisSystemDocs().recovery) + ")", from) - from);
    std::vector<std::string> words;
    for (std::size_t start = 0; start < options.size();) {
        const std::size_t end = std::min(options.find(' ', start), options.size());
        words.push_back(options.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

TEST(CliRepairAdviceTest, HintNamesThePositionOfTheControllerLeftInItsBootloader) {
    const std::string image = Sample("tern_v1.3.bin");
    const ScenarioFile failing(kSecondFailsAtErase);
    const CliRun failed =
        RunCli({"--simulate", failing.Path(), "update", image, "--device", "1", "--json"});
    ASSERT_EQ(failed.exitCode, 1) << failed.err;
    const std::vector<std::string> hinted = HintedOptions(failed.err, image);
    EXPECT_EQ(hinted, (std::vector<std::string>{"--device", "1-2", "--yes"})) << failed.err;
    EXPECT_NE(failed.err.find("\"Unknown device0\" at position 1, port 1-2"), std::string::npos)
        << failed.err;

    // The hinted command, run on what the bus now holds, updates the bootloader entry and
    // writes nothing to the other controller.
    const ScenarioFile after(kTernAndBootloader);
    const std::string pcap = (after.Dir() / "repair.pcap").string();
    std::vector<std::string> args{"--simulate", after.Path(), "--capture", pcap,
                                  "update",     image,        "--json"};
    args.insert(args.end(), hinted.begin(), hinted.end());
    const CliRun repair = RunCli(args);
    ASSERT_EQ(repair.exitCode, 0) << repair.err << repair.out;
    const std::vector<Json> lines = repair.JsonLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2]["box"], "ATTENTION") << "the confirmation of a bootloader device";
    EXPECT_EQ(lines.back()["result"], "success");
    const CapturedDevices devices = ReadCapture(pcap, {0xE0, 0x01, 0x02, 0xC2, 0x12});
    ASSERT_EQ(devices.withIdentity.size(), 1u) << "the other controller, still at 1.2";
    EXPECT_EQ(devices.written.count(*devices.withIdentity.begin()), 0u)
        << "the other controller was written to";
    EXPECT_FALSE(devices.written.empty());
}

TEST(CliRepairAdviceTest, YesWithNothingToConfirmSaysWhereTheBootloaderEntryIs) {
    const ScenarioFile scenario(kTernAndBootloader);
    const CliRun run =
        RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"), "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("--yes has nothing to confirm: position 0 is \"Tern V1.2\""),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("(--device 1)"), std::string::npos) << run.err;

    const CliRun needed = RunCli({"--simulate", scenario.Path(), "update", Sample("tern_v1.3.bin"),
                                  "--device", "1", "--yes"});
    EXPECT_EQ(needed.exitCode, 0) << needed.err;
    EXPECT_EQ(needed.err.find("nothing to confirm"), std::string::npos) << needed.err;
}

// The advice after a failed update is about the controller that failed, never about one that
// was already waiting in its bootloader: found by its port, it is off the bus or still runs
// its old firmware, and the command printed repairs it and leaves the other alone.
TEST(CliRepairAdviceTest, AdviceNeverNamesAControllerThatWasAlreadyWaiting) {
    struct Case {
        const char* name;
        const char* fault;
        const char* says;
    };
    const std::string image = Sample("tern_v1.3.bin");
    for (const Case& c : {Case{"cable pulled", R"({"nth": 100, "effect": "disconnect"})",
                               "the controller on port 1-1 is not on the bus"},
                          Case{"entry read fails", R"({"op": "read", "address": "0x0606"})",
                               "the controller on port 1-1 still runs the firmware it had"}}) {
        SCOPED_TRACE(c.name);
        const ScenarioFile scenario(std::string(R"({"clock": "virtual", "devices": [
            {"identity": "E0 01 02 C2 12", "faults": [)") +
                                    c.fault + R"(]},
            {"mode": "bootloader"}]})");
        const CliRun failed = RunCli({"--simulate", scenario.Path(), "update", image});
        ASSERT_EQ(failed.exitCode, 1) << failed.err;
        EXPECT_NE(failed.err.find(c.says), std::string::npos) << failed.err;
        EXPECT_EQ(failed.err.find("Unknown device0\" at position"), std::string::npos)
            << failed.err;
        EXPECT_NE(failed.err.find("--device 1-1"), std::string::npos) << failed.err;
    }

    // The run that could not leave its application, repaired as advised on the same bus.
    const ScenarioFile bus(kTernAndBootloader);
    const std::string pcap = (bus.Dir() / "repair.pcap").string();
    const CliRun repair = RunCli({"--simulate", bus.Path(), "--capture", pcap, "update", image,
                                  "--device", "1-1", "--json"});
    ASSERT_EQ(repair.exitCode, 0) << repair.err;
    // The waiting device answers the first bootloader identity read (zeros in that mode),
    // before the Tern restarts into its bootloader under a device number of its own.
    const CapturedDevices tern = ReadCapture(pcap, {0xE0, 0x01, 0x02, 0xC2, 0x12});
    const CapturedDevices zeros = ReadCapture(pcap, {0, 0, 0, 0, 0});
    ASSERT_EQ(tern.withIdentity.size(), 1u);
    ASSERT_EQ(zeros.withIdentity.size(), 2u) << "the waiting device and the Tern in its bootloader";
    const int waiting = FirstZeroIdentity(pcap);
    ASSERT_NE(waiting, -1);
    EXPECT_EQ(tern.written.count(waiting), 0u) << "the waiting device was written to";
    EXPECT_EQ(tern.written.size(), 2u) << "the Tern, before and after its restart";
}

// Two controllers waiting in their bootloader can be told apart by their ports: the advice
// for the one that failed names its port, and that port is accepted.
TEST(CliRepairAdviceTest, WithTwoBootloadersWaitingTheAdviceNamesThePortThatIsAccepted) {
    const std::string image = Sample("tern_v1.3.bin");
    const ScenarioFile failing(R"({"clock": "virtual", "devices": [
        {"mode": "bootloader"},
        {"mode": "bootloader", "faults": [{"op": "write", "address": "0x0444", "count": -1}]}]})");
    const CliRun listed = RunCli({"--simulate", failing.Path(), "list"});
    EXPECT_NE(listed.err.find("name the one to update with --device PORT"), std::string::npos)
        << listed.err;
    const CliRun unnamed = RunCli({"--simulate", failing.Path(), "update", image, "--yes"});
    EXPECT_EQ(unnamed.exitCode, 3);
    EXPECT_NE(unnamed.err.find("name the one to update with --device PORT"), std::string::npos)
        << unnamed.err;

    const CliRun failed =
        RunCli({"--simulate", failing.Path(), "update", image, "--device", "1-2", "--yes"});
    ASSERT_EQ(failed.exitCode, 1) << failed.err;
    const std::vector<std::string> hinted = HintedOptions(failed.err, image);
    EXPECT_EQ(hinted, (std::vector<std::string>{"--device", "1-2", "--yes"})) << failed.err;

    const ScenarioFile after(R"({"clock": "virtual", "devices": [
        {"mode": "bootloader"}, {"mode": "bootloader"}]})");
    const std::string pcap = (after.Dir() / "repair.pcap").string();
    std::vector<std::string> args{"--simulate", after.Path(), "--capture", pcap, "update", image};
    args.insert(args.end(), hinted.begin(), hinted.end());
    const CliRun repair = RunCli(args);
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    std::string error;
    std::set<int> written;
    for (const capture::PcapPacket& packet :
         capture::ReadPcap(pcap, error).value_or(std::vector<capture::PcapPacket>{}))
        if (packet.header.type == 'S' && packet.header.setup[0] == kVendorOut)
            written.insert(packet.header.devnum);
    EXPECT_EQ(written.size(), 2u) << "the entry and, after its restart, the flash of one device";

    const CliRun unknownPort =
        RunCli({"--simulate", after.Path(), "update", image, "--device", "4-4", "--yes"});
    EXPECT_EQ(unknownPort.exitCode, 4);
    EXPECT_NE(unknownPort.err.find("no device on port 4-4"), std::string::npos) << unknownPort.err;
}

TEST(CliUpdateAllTest, RefusesTheOptionsThatRepairOneController) {
    const ScenarioFile scenario(kTwoTerns);
    for (const char* option : {"--allow-reinstall", "--allow-older"}) {
        const std::string pcap = (scenario.Dir() / "run.pcap").string();
        const CliRun run = RunCli({"--simulate", scenario.Path(), "--capture", pcap, "update",
                                   Sample("tern_v1.2.bin"), "--all", option});
        EXPECT_EQ(run.exitCode, 2) << option;
        EXPECT_NE(run.err.find(std::string(option) + " repairs one controller and does not go "
                                                     "with --all"),
                  std::string::npos)
            << run.err;
    }
}

struct RelaxedRow {
    const char* name;
    const char* scenario;
    std::vector<std::string> args;  // after "update IMAGE"
    int exitCode;
};

class CliRelaxedTargetTest : public ::testing::TestWithParam<RelaxedRow> {};

// A relaxed version check fits every controller of the product: with several connected, the
// one to repair must be named.
TEST_P(CliRelaxedTargetTest, NeedsThePositionWhenSeveralControllersFit) {
    const RelaxedRow& row = GetParam();
    const ScenarioFile scenario(row.scenario);
    const std::string pcap = (scenario.Dir() / "run.pcap").string();
    std::vector<std::string> args{"--simulate", scenario.Path(), "--capture",
                                  pcap,         "update",        Sample("tern_v1.2.bin")};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err << run.out;
    if (row.exitCode != 2) return;
    EXPECT_NE(run.err.find("--device POSITION"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n  0  Tern V1.2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n  1  Tern V1.2"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadCapture(pcap, {}).written.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRelaxedTargetTest,
    ::testing::Values(
        RelaxedRow{"ReinstallTwoTerns", kTwoTerns, {"--allow-reinstall"}, 2},
        RelaxedRow{"OlderTwoTerns", kTwoTerns, {"--allow-older", "--allow-reinstall"}, 2},
        RelaxedRow{"ReinstallNamedTern", kTwoTerns, {"--allow-reinstall", "--device", "1"}, 0},
        RelaxedRow{
            "ReinstallPositionZeroNamed", kTwoTerns, {"--allow-reinstall", "--device", "0"}, 0},
        RelaxedRow{"ReinstallOneTernBesideAWren", kTernAndWren, {"--allow-reinstall"}, 0},
        RelaxedRow{
            "ReinstallBesideABootloaderDevice", kTernAndBootloader, {"--allow-reinstall"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A controller whose identity names no supported product is left out of the list, but said.
TEST(CliListTest, SaysWhichApplicationControllerItLeftOut) {
    const ScenarioFile scenario(R"({"clock": "virtual", "devices": [
        {"mode": "application", "identity": "E0 01 02 00 10"},
        {"mode": "application", "identity": "E0 01 02 C2 12"}]})");
    const CliRun run = RunCli({"--simulate", scenario.Path(), "list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out)["devices"].size(), 1u);
    EXPECT_EQ(run.err,
              "tavelin-cli: not listed: a controller running its application reports the "
              "identity e0,01,02,00,10, which names no product this tool supports.\n");

    const ScenarioFile supported(kTwoTerns);
    EXPECT_EQ(RunCli({"--simulate", supported.Path(), "list"}).err, "");
}

// A controller held by another program is not listed, but said, in either mode, once.
TEST(CliListTest, NamesEachControllerItCouldNotOpenWithItsPort) {
    const ScenarioFile scenario(R"({"clock": "virtual", "devices": [
        {"identity": "E0 01 02 C2 12"},
        {"identity": "E0 01 02 01 12", "open_fails": true},
        {"mode": "bootloader", "port": "3-1.4", "open_fails": true}]})");
    const CliRun run = RunCli({"--simulate", scenario.Path(), "list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0  Tern V1.2                      e0,01,02,c2,12         port 1-1\n");
    EXPECT_EQ(run.err,
              "tavelin-cli: not listed: a controller running its application on port 1-2 could "
              "not be opened (in use by another program?).\n"
              "tavelin-cli: not listed: a controller waiting in its bootloader on port 3-1.4 "
              "could not be opened (in use by another program?).\n");
}

}  // namespace
}  // namespace tavelin::cli::test
