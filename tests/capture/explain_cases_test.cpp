// SPDX-License-Identifier: Apache-2.0
// Captures as they reach support: started late, cut, merged with another controller's update,
// followed by a scan, and two that the kernel recorded of updates in a virtual machine. Each row
// builds its packets from a simulated update or a kernel capture, reshapes them, and checks
// what explain's text and JSON say.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/flash_range.h"
#include "app/read_run.h"
#include "app/update_run.h"
#include "base/user_docs.h"
#include "capture/capture_story.h"
#include "capture/capture_transfers.h"
#include "capture/explain_report.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "isp/isp_protocol.h"
#include "isp/sim_rig.h"
#include "usb/register_protocol.h"

namespace tavelin::capture {
namespace {

using testing::SimRig;

constexpr std::size_t kImageLength = 0x2100;
constexpr std::uint32_t kSettleAfterExitMs = 5000;
constexpr std::uint32_t kCorruptAddress = 0x1A05;
constexpr std::uint8_t kCorruptValue = 0x12;
constexpr std::uint16_t kOtherBus = 9;

using Packets = std::vector<PcapPacket>;

Packets Parse(const std::vector<std::uint8_t>& bytes) {
    bool cutOff = false;
    std::string error;
    const auto packets = ParsePcapUpToCut(bytes, cutOff, error);
    EXPECT_TRUE(packets) << error;
    return packets ? *packets : Packets{};
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kernel capture kept in tests/capture/data.
Packets Kernel(const char* name) {
    const std::vector<std::uint8_t> bytes =
        FileBytes(std::filesystem::path(TAVELIN_CAPTURE_DATA) / name);
    EXPECT_FALSE(bytes.empty()) << name;
    return Parse(bytes);
}

// The capture of an update of a "Tern V1.2" to a "Tern V1.3" image of `length` bytes, with the
// scan that looks for the new firmware after it.
Packets Simulated(const std::vector<sim::DeviceConfig>& devices,
                  std::size_t length = kImageLength) {
    SimRig rig;
    for (const sim::DeviceConfig& device : devices) rig.bus.AddController(device);
    const std::vector<std::uint8_t> image = testing::MakeImage(length, testing::kTernNew);
    auto appCtrl = rig.NewCtrl();
    auto blCtrl = rig.NewCtrl();
    NullUpdateReporter reporter;
    UpdateRunContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, reporter};
    AcceptedImage accepted;
    accepted.path = testing::WriteTestFile("explain_case.bin", image);
    accepted.length = static_cast<std::int32_t>(image.size());
    accepted.identity = testing::kTernNew;
    accepted.digest = Sha256Of(image);
    EXPECT_GE(appCtrl->ScanDevice(), 1);
    (void)UpdateAppDevice(ctx, 0, accepted);
    rig.clock.SleepMs(kSettleAfterExitMs);
    (void)appCtrl->ScanDevice();
    const auto file = testing::TestFile("explain_case.pcap");
    std::string error;
    EXPECT_TRUE(WritePcap(file, rig.Transfers(), error)) << error;
    return Parse(FileBytes(file));
}

// The capture of a read session (a backup) of a "Tern V1.2" over the first 0x2100 bytes, with
// the scan after it.
Packets SimulatedRead(const std::vector<sim::DeviceConfig>& devices) {
    SimRig rig;
    for (const sim::DeviceConfig& device : devices) rig.bus.AddController(device);
    auto appCtrl = rig.NewCtrl();
    auto blCtrl = rig.NewCtrl();
    NullUpdateReporter reporter;
    UpdateRunContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, reporter};
    EXPECT_GE(appCtrl->ScanDevice(), 1);
    (void)ReadAppDevice(ctx, 0, AppAreaUpTo(kImageLength));
    rig.clock.SleepMs(kSettleAfterExitMs);
    (void)appCtrl->ScanDevice();
    const auto file = testing::TestFile("explain_read.pcap");
    std::string error;
    EXPECT_TRUE(WritePcap(file, rig.Transfers(), error)) << error;
    return Parse(FileBytes(file));
}

sim::DeviceConfig Tern() {
    sim::DeviceConfig config;
    config.identity = testing::kTernOld;
    return config;
}

sim::DeviceConfig With(const std::function<void(sim::DeviceConfig&)>& change) {
    sim::DeviceConfig config = Tern();
    change(config);
    return config;
}

// Another controller already waiting in its bootloader, with another mark than the target's.
sim::DeviceConfig OtherBootloader() {
    sim::DeviceConfig config;
    config.mode = sim::ControllerMode::Bootloader;
    config.not_target = true;
    return config;
}

std::uint32_t Reg(const PcapPacket& p) {
    return static_cast<std::uint32_t>((p.header.setup[2] | (p.header.setup[3] << 8)) << 16 |
                                      (p.header.setup[4] | (p.header.setup[5] << 8)));
}

bool IsSubmission(const PcapPacket& p) {
    return p.header.type == 'S' && p.header.flagSetup == 0;
}

bool ReadOf(const PcapPacket& p, std::uint32_t reg) {
    return IsSubmission(p) && p.header.setup[0] == 0xC0 && Reg(p) == reg;
}

bool CommandOf(const PcapPacket& p, std::uint8_t code) {
    return IsSubmission(p) && p.header.setup[0] == 0x40 &&
           (Reg(p) == isp::kBufferCommand0 ||
            Reg(p) == isp::kBufferCommand0 + isp::kBufferStride) &&
           p.payload.size() == 9 && p.payload[7] == code;
}

// The packets from the `nth` (from 1) that `match` picks on: a capture started late.
Packets From(Packets packets, const std::function<bool(const PcapPacket&)>& match, int nth = 1) {
    int seen = 0;
    const auto at = std::find_if(packets.begin(), packets.end(),
                                 [&](const PcapPacket& p) { return match(p) && ++seen == nth; });
    EXPECT_NE(at, packets.end());
    packets.erase(packets.begin(), at);
    return packets;
}

// The packets before the `nth` that `match` picks on: a capture cut there.
Packets Until(Packets packets, const std::function<bool(const PcapPacket&)>& match, int nth) {
    int seen = 0;
    const auto at = std::find_if(packets.begin(), packets.end(),
                                 [&](const PcapPacket& p) { return match(p) && ++seen == nth; });
    EXPECT_NE(at, packets.end());
    packets.erase(at, packets.end());
    return packets;
}

std::uint64_t TimeUs(const PcapPacket& p) {
    return static_cast<std::uint64_t>(p.header.tsSec) * 1000000 +
           static_cast<std::uint64_t>(p.header.tsUsec);
}

// Two captures in one, in time order, as mergecap writes them: `second` starts `delayUs` after
// `first`. Each controller keeps one bus in both modes, as on real hubs (the simulator gives
// each mode its own).
Packets Merged(Packets first, Packets second, std::uint64_t delayUs) {
    for (PcapPacket& p : first) p.header.busnum = 1;
    const std::int64_t shift = static_cast<std::int64_t>(TimeUs(first.front()) + delayUs) -
                               static_cast<std::int64_t>(TimeUs(second.front()));
    for (PcapPacket& p : second) {
        const auto us = static_cast<std::uint64_t>(static_cast<std::int64_t>(TimeUs(p)) + shift);
        p.header.tsSec = static_cast<std::int64_t>(us / 1000000);
        p.header.tsUsec = static_cast<std::int32_t>(us % 1000000);
        p.header.busnum = kOtherBus;
    }
    Packets merged = first;
    merged.insert(merged.end(), second.begin(), second.end());
    std::stable_sort(merged.begin(), merged.end(), [](const PcapPacket& a, const PcapPacket& b) {
        return TimeUs(a) < TimeUs(b);
    });
    return merged;
}

// An identity read a second after the capture's last packet, as a scan after the update
// shows one: of the device the target check read (`ofTarget`) or of another one, answered
// with `status`.
Packets WithScanRead(Packets packets, bool ofTarget, std::int32_t status) {
    const auto read = std::find_if(packets.begin(), packets.end(), [](const PcapPacket& p) {
        return ReadOf(p, usb::kRegIdentity);
    });
    const auto check = std::find_if(packets.begin(), packets.end(), [](const PcapPacket& p) {
        return ReadOf(p, isp::kRegWatchdog5);
    });
    EXPECT_NE(read, packets.end());
    EXPECT_NE(check, packets.end());
    PcapPacket submission = *read;
    submission.header.devnum = ofTarget ? check->header.devnum : 99;
    submission.header.busnum = ofTarget ? check->header.busnum : read->header.busnum;
    submission.header.id = 0xFEED;
    submission.header.tsSec = packets.back().header.tsSec + 1;
    PcapPacket completion = submission;
    completion.header.type = 'C';
    completion.header.status = status;
    if (status == 0) completion.payload = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    packets.push_back(submission);
    packets.push_back(completion);
    return packets;
}

struct CaseRow {
    const char* name;
    std::function<Packets()> capture;
    bool cutOff;
    std::vector<const char*> says;   // parts of the text
    std::vector<const char*> never;  // nor these
};

void PrintTo(const CaseRow& row, std::ostream* os) {
    *os << row.name;
}

// Built before kCases (one translation unit initialises in order), which points into it.
const std::string kFindWhere =
    "Next: The capture ends before the update did, so it does not show where the controller is "
    "now: run `tavelin-cli list`. If it lists \"Unknown device0\", the controller waits in its "
    "bootloader: update that with the same image and --yes; if it lists the product, update "
    "that (" +
    std::string(ThisSystemDocs().recovery) + ").\n";

const CaseRow kCases[] = {
    {"StartsAfterTheEntry",
     [] {
         return From(Simulated({Tern(), OtherBootloader()}),
                     [](const PcapPacket& p) { return ReadOf(p, isp::kRegWatchdog5); });
     },
     false,
     {"Update of a controller:\n  the capture starts late, after the bootloader entry",
      "marks 0xE0 (the target)", "Verdict: completed"},
     {"marks 0x01 (the target)", "bootloader entry: 0x0606"}},
    {"StartsInTheErase",
     [] {
         return From(
             Simulated({Tern()}), [](const PcapPacket& p) { return CommandOf(p, isp::kCmdErase); },
             3);
     },
     false,
     {"the capture starts late, after the bootloader entry", "Verdict: completed"},
     {"(the target)", "target check"}},
    {"NeverReadyThenTheScan",
     [] { return WithScanRead(Simulated({With([](auto& c) { c.never_ready = true; })}), true, 0); },
     false,
     {"Verdict: failed at erase: neither programming buffer became ready (both busy for 2000 ms)"},
     {"capture ends here"}},
    {"CutInTheProgram",
     [] {
         return Until(
             Simulated({Tern()}),
             [](const PcapPacket& p) { return CommandOf(p, isp::kCmdProgram); }, 5);
     },
     true,
     {"Verdict: interrupted at program: the capture ends here\n", kFindWhere.c_str()},
     {"was left in its bootloader"}},
    {"FailedErase",
     [] {
         return Simulated({With([](auto& c) {
             c.faults.push_back({sim::FaultRule::Op::Write, 0x0444, 1, -1});
         })});
     },
     false,
     {"Verdict: failed at erase: write to write protection 0x0444",
      "update \"Unknown device0\" with the same image and --yes."},
     {}},
    {"ScanReadFailsAfterTheExit",
     [] { return WithScanRead(Simulated({Tern()}), false, -32); },
     false,
     {"Verdict: completed\nNext: Nothing to do: the controller runs Tern V1.3.\n"},
     {"failed at", "A transfer failed"}},
    {"ImageEndsInsideABlock",
     [] { return Simulated({Tern()}, 0x2050); },
     false,
     {"program: 17 blocks, 0x1800..0x2050", "verify: 17 blocks, 0x1800..0x2050",
      "Verdict: completed"},
     {"0x2050..0x2080"}},
    {"TwoUpdatesMerged",
     [] {
         return Merged(Simulated({Tern()}), Simulated({With([](auto& c) {
                           c.faults.push_back({sim::FaultRule::Op::Write, 0x0444, 1, -1});
                       })}),
                       300000);
     },
     false,
     {"Verdict: completed\n", "Verdict: failed at erase: write to write protection 0x0444 on 9."},
     {"interrupted", "next update starts here"}},
    // A backup or a verify only reads: it is no update, and nothing new restarts.
    {"ReadSessionCompleted",
     [] { return SimulatedRead({Tern()}); },
     false,
     {"Read of 2.76 (Tern V1.2):\n", "read: 18 blocks, 0x1800..0x2100", "Verdict: completed",
      "Next: Nothing to do: the session only read the flash"},
     {"Update of", "verify:", "new firmware"}},
    {"ReadSessionFailedInTheRead",
     [] {
         return SimulatedRead({With([](auto& c) {
             c.faults.push_back({sim::FaultRule::Op::Read, isp::kBufferStatus0, 4, -1});
         })});
     },
     false,
     {"Read of 2.76 (Tern V1.2):\n", "Verdict: failed at read:", "Next: Nothing was written"},
     {"Update of", "with the same image", "failed at verify"}},
    {"KernelCaptureOfACompletedUpdate",
     [] { return Kernel("kernel-update-completed.pcap"); },
     false,
     {"back in its bootloader as 2.3 after 1.736 s (the kernel enumerated it)\n",
      "first answered in its bootloader as 2.3 after 7.534 s, the updater's own wait and scan",
      "target check: 1.3 marks 0xE0\n", "erase: 80 blocks, 0x1800..0x4000, took 0.246 s",
      "verify: 80 blocks, 0x1800..0x4000, took 0.500 s", "Verdict: completed"},
     {}},
    {"KernelCaptureStartedAfterTheEntry",
     [] {
         return From(Kernel("kernel-update-completed.pcap"),
                     [](const PcapPacket& p) { return ReadOf(p, isp::kRegWatchdog5); });
     },
     false,
     {"the capture starts late, after the bootloader entry",
      "target check: 2.3 marks 0xE0 (the target)", "Verdict: completed"},
     {"after 1.736 s", "1.3 marks 0xE0 (the target)"}},
    {"KernelCaptureCutInTheVerify",
     [] {
         return Until(
             Kernel("kernel-update-completed.pcap"),
             [](const PcapPacket& p) { return CommandOf(p, isp::kCmdVerify); }, 10);
     },
     true,
     {"Verdict: interrupted at verify: the capture ends here\n", kFindWhere.c_str()},
     {}},
    {"KernelCaptureOfAControllerThatDidNotComeBack",
     [] { return Kernel("kernel-update-not-back.pcap"); },
     false,
     {"Verdict: failed at waiting for the bootloader"},
     {"back in its bootloader"}},
};

class ExplainCases : public ::testing::TestWithParam<CaseRow> {};

TEST_P(ExplainCases, TellWhatTheCaptureShows) {
    const CaseRow& row = GetParam();
    const CaptureStory story = TellStory(RegisterTransfers(row.capture()), row.cutOff);
    const std::string text = StoryText(story);
    for (const char* part : row.says)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    for (const char* part : row.never)
        EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    for (const ControllerSeen& c : story.controllers) EXPECT_NE(c.device, "") << text;
    for (const RunStory& run : story.runs) {
        if (run.target.empty()) continue;
        const bool marked = std::any_of(
            run.targetChecks.begin(), run.targetChecks.end(), [&](const TargetCheckSeen& check) {
                return check.device == run.target && check.mark == isp::kTargetMark;
            });
        EXPECT_TRUE(marked) << run.target << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, ExplainCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExplainCaseDetails, TheKernelsEnumerationTimesTheReturnInTheJson) {
    const nlohmann::ordered_json json =
        StoryJson(TellStory(RegisterTransfers(Kernel("kernel-update-completed.pcap")), false));
    const auto& run = json.at("updates").at(0);
    EXPECT_EQ(run.at("back_after_ms"), 1736);
    EXPECT_EQ(run.at("first_answer_after_ms"), 7534);
    EXPECT_EQ(run.at("passes").at("verify").at("took_ms"), 500);
    EXPECT_EQ(run.at("starts_late"), false);
}

// Scripts tell a backup or verify from an update by "kind".
TEST(ExplainCaseDetails, TheJsonNamesTheKindOfEachRun) {
    const auto kind = [](const Packets& packets) {
        return StoryJson(TellStory(RegisterTransfers(packets), false))
            .at("updates")
            .at(0)
            .at("kind")
            .get<std::string>();
    };
    EXPECT_EQ(kind(SimulatedRead({Tern()})), "read");
    EXPECT_EQ(kind(Simulated({Tern()})), "update");
}

TEST(ExplainCaseDetails, TheJsonDifferenceGivesTheExpectedByteThenTheOneRead) {
    const std::vector<std::uint8_t> image = testing::MakeImage(kImageLength, testing::kTernNew);
    ASSERT_NE(image[kCorruptAddress], kCorruptValue);
    const nlohmann::ordered_json json =
        StoryJson(TellStory(RegisterTransfers(Simulated({With([](auto& c) {
                                c.corrupt.push_back({kCorruptAddress, kCorruptValue});
                            })})),
                            false));
    const auto& difference = json.at("updates").at(0).at("verify_difference");
    EXPECT_EQ(difference.at("address"), HexText(kCorruptAddress, 4));
    EXPECT_EQ(difference.at("expected"), HexText(image[kCorruptAddress], 2));
    EXPECT_EQ(difference.at("read"), HexText(kCorruptValue, 2));
}

TEST(ExplainCaseDetails, MergedUpdatesKeepTheirOwnDevices) {
    const CaptureStory story = TellStory(
        RegisterTransfers(Merged(Simulated({Tern()}), Simulated({Tern()}), 300000)), false);
    ASSERT_EQ(story.runs.size(), 2u);
    for (const RunStory& run : story.runs) EXPECT_EQ(run.verdict, Verdict::Completed) << run.reason;
    const std::string second = std::to_string(kOtherBus) + ".";
    EXPECT_NE(story.runs[0].target.rfind(second, 0), 0u);
    EXPECT_EQ(story.runs[1].target.rfind(second, 0), 0u);
    EXPECT_EQ(story.runs[1].nowRunningDevice.rfind(second, 0), 0u);
}

}  // namespace
}  // namespace tavelin::capture
