// SPDX-License-Identifier: Apache-2.0
// `explain` reads captures of simulated updates: each row runs an update in-process against
// the simulator, writes its transfers as a pcap (whole, cut, or with another device's
// transfers mixed in), reads it back the way the command does and checks the verdict and the
// step or address it names.

#include "capture/capture_story.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/update_run.h"
#include "base/user_docs.h"
#include "capture/explain_report.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "isp/sim_rig.h"
#include "support/capture_formats.h"

namespace tavelin::capture {

using namespace usb;

namespace {

using testing::SimRig;
using usb::TransferRecord;

constexpr std::size_t kImageLength = 0x2100;  // 18 blocks from 0x1800
constexpr std::size_t kImageBlocks = (kImageLength - 0x1800) / 0x80;
constexpr std::uint32_t kCorruptAddress = 0x1A05;
constexpr std::uint8_t kCorruptValue = 0x12;
constexpr std::uint32_t kSettleAfterExitMs = 5000;
constexpr std::size_t kRecordBytes = 16 + 64;  // pcap record header and usbmon header

// Where a capture is cut: after the `nth` transfer (from 1) that `match` picks, minus `chop`
// bytes of its records, as a `.partial` is when the program dies there.
struct Cut {
    std::function<bool(const TransferRecord&)> match;
    int nth = 1;
    std::size_t chop = 0;
};

struct StoryRow {
    const char* name;
    std::function<void(sim::DeviceConfig&)> fault;
    std::optional<Cut> cut;
    bool mixInOtherDevice = false;
    Verdict verdict;
    UpdateStep step;
};

std::function<bool(const TransferRecord&)> WriteTo(std::uint16_t reg,
                                                   std::optional<std::uint8_t> code = {}) {
    return [=](const TransferRecord& r) {
        if (r.setup.IsDeviceToHost() || r.setup.wIndex != reg) return false;
        return !code || (r.data.size() == 9 && r.data[7] == *code);
    };
}

std::function<bool(const TransferRecord&)> ReadOf(std::uint16_t reg) {
    return
        [=](const TransferRecord& r) { return r.setup.IsDeviceToHost() && r.setup.wIndex == reg; };
}

bool AnyCommand(std::uint8_t code, const TransferRecord& r) {
    return WriteTo(0xF0F1, code)(r) || WriteTo(0xF1F1, code)(r);
}

// A hub's descriptor reads and a vendor request of another kind, on another device and on
// the controller itself: nothing the story may count.
std::vector<TransferRecord> MixInOtherDevice(const std::vector<TransferRecord>& records) {
    std::vector<TransferRecord> mixed;
    for (const TransferRecord& r : records) {
        TransferRecord other = r;
        other.devicePath = "usb:other-hub";
        other.setup = {0x80, 0x06, 0x0100, 0x0000, 18};  // GET_DESCRIPTOR (device)
        other.data.assign(18, 0x12);
        other.ok = true;
        mixed.push_back(other);
        TransferRecord vendor = r;
        vendor.setup = {0x40, 0x01, 0x0000, 0x0444, 1};  // not the register write request
        vendor.data = {0x01};
        mixed.push_back(vendor);
        mixed.push_back(r);
    }
    return mixed;
}

std::size_t CutIndex(const std::vector<TransferRecord>& records, const Cut& cut) {
    int seen = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (cut.match(records[i]) && ++seen == cut.nth) return i;
    ADD_FAILURE() << "no transfer to cut at";
    return records.size() - 1;
}

// The capture of one update of a "Tern V1.2" to a "Tern V1.3" image, as the command reads it.
class CapturedUpdate {
  public:
    explicit CapturedUpdate(const StoryRow& row) {
        sim::DeviceConfig config;
        config.identity = testing::kTernOld;
        if (row.fault) row.fault(config);
        m_rig.bus.AddController(config);
        m_image = testing::MakeImage(kImageLength, testing::kTernNew);
        Run();
        std::vector<TransferRecord> records = m_rig.Transfers();
        if (row.mixInOtherDevice) records = MixInOtherDevice(records);
        std::size_t chop = 0;
        if (row.cut) {
            records.resize(CutIndex(records, *row.cut) + 1);
            chop = row.cut->chop;
        }
        Read(records, chop, row.cut.has_value());
    }

    [[nodiscard]] const CaptureStory& Story() const { return m_story; }
    [[nodiscard]] std::uint8_t ImageAt(std::uint32_t address) const { return m_image[address]; }
    [[nodiscard]] const std::vector<std::uint8_t>& PcapBytes() const { return m_pcap; }

  private:
    void Run() {
        auto appCtrl = m_rig.NewCtrl();
        auto blCtrl = m_rig.NewCtrl();
        NullUpdateReporter reporter;
        UpdateRunContext ctx{*appCtrl, *blCtrl, m_rig.clock, m_rig.debug, reporter};
        AcceptedImage accepted;
        accepted.path = testing::WriteTestFile("image.bin", m_image);
        accepted.length = static_cast<std::int32_t>(m_image.size());
        accepted.identity = testing::kTernNew;
        accepted.digest = Sha256Of(m_image);
        ASSERT_EQ(appCtrl->ScanDevice(), 1);
        (void)UpdateAppDevice(ctx, 0, accepted);
        // As `update` does: look for the controller in its new firmware.
        m_rig.clock.SleepMs(kSettleAfterExitMs);
        (void)appCtrl->ScanDevice();
    }

    void Read(const std::vector<TransferRecord>& records, std::size_t chop, bool partial) {
        const auto file = testing::TestFile("capture.pcap");
        std::string error;
        ASSERT_TRUE(capture::WritePcap(file, records, error)) << error;
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        bytes.resize(bytes.size() - chop);
        m_pcap = bytes;
        bool cutOff = false;
        const auto packets = capture::ParsePcapUpToCut(bytes, cutOff, error);
        ASSERT_TRUE(packets) << error;
        m_story = TellStory(RegisterTransfers(*packets), cutOff || partial);
    }

    SimRig m_rig;
    std::vector<std::uint8_t> m_image;
    CaptureStory m_story;
    std::vector<std::uint8_t> m_pcap;
};

class CaptureStoryTest : public ::testing::TestWithParam<StoryRow> {};

TEST_P(CaptureStoryTest, VerdictNamesTheStep) {
    const StoryRow& row = GetParam();
    const CapturedUpdate capture(row);
    const CaptureStory& story = capture.Story();
    ASSERT_EQ(story.runs.size(), 1u);
    const RunStory& run = story.runs[0];
    EXPECT_EQ(VerdictName(run.verdict), std::string(VerdictName(row.verdict))) << run.reason;
    EXPECT_EQ(StepName(run.verdictStep), std::string(StepName(row.step))) << run.reason;
    EXPECT_FALSE(run.next.empty());
    // Only the controller, in its application and in its bootloader, and again after the exit
    // when the capture goes that far.
    for (const ControllerSeen& c : story.controllers) EXPECT_NE(c.device, "") << c.device;
    EXPECT_LE(story.controllers.size(), 3u);
    EXPECT_EQ(run.identityBefore, testing::kTernOld);
    EXPECT_EQ(run.entry0606, std::optional<std::uint8_t>(0x06));
}

const StoryRow kRows[] = {
    {"GoodUpdate", nullptr, std::nullopt, false, Verdict::Completed, UpdateStep::Done},
    {"EraseRefusedByWriteProtection",
     [](sim::DeviceConfig& c) {
         c.faults.push_back({sim::FaultRule::Op::Write, 0x0444, 1, -1});
     },
     std::nullopt, false, Verdict::Failed, UpdateStep::Erase},
    {"VerifyDifference",
     [](sim::DeviceConfig& c) {
         c.corrupt.push_back({kCorruptAddress, kCorruptValue});
     },
     std::nullopt, false, Verdict::Failed, UpdateStep::Verify},
    {"NeverCameBack", [](sim::DeviceConfig& c) { c.reappear = false; }, std::nullopt, false,
     Verdict::Failed, UpdateStep::Return},
    {"CutInTheEntry", nullptr, Cut{WriteTo(0x0604), 1, 10}, false, Verdict::Interrupted,
     UpdateStep::Entry},
    {"CutWhileWaitingForTheBootloader", nullptr, Cut{WriteTo(0x0600), 2, 0}, false,
     Verdict::Interrupted, UpdateStep::Return},
    {"CutAfterTheTargetCheck", nullptr, Cut{ReadOf(0x0605), 1, 0}, false, Verdict::Interrupted,
     UpdateStep::TargetCheck},
    {"CutInTheErase", nullptr,
     Cut{[](const TransferRecord& r) { return AnyCommand(0x11, r); }, 3, kRecordBytes - 10}, false,
     Verdict::Interrupted, UpdateStep::Erase},
    {"CutInTheProgram", nullptr,
     Cut{[](const TransferRecord& r) { return AnyCommand(0x20, r); }, 5, kRecordBytes + 20}, false,
     Verdict::Interrupted, UpdateStep::Program},
    {"CutInTheVerify", nullptr, Cut{ReadOf(0xF000), 3, 1}, false, Verdict::Interrupted,
     UpdateStep::Verify},
    {"CutInTheExit", nullptr, Cut{WriteTo(0x0603), 2, 0}, false, Verdict::Interrupted,
     UpdateStep::Exit},
    {"OtherDeviceMixedIn", nullptr, std::nullopt, true, Verdict::Completed, UpdateStep::Done},
};

INSTANTIATE_TEST_SUITE_P(SimulatedUpdates, CaptureStoryTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

const StoryRow& RowNamed(const std::string& name) {
    for (const StoryRow& row : kRows)
        if (name == row.name) return row;
    throw std::invalid_argument(name);
}

TEST(CaptureStoryDetails, GoodUpdateTellsEveryStep) {
    const CapturedUpdate capture(RowNamed("GoodUpdate"));
    const RunStory& run = capture.Story().runs.at(0);
    EXPECT_EQ(run.entryWrites, 9u);
    ASSERT_TRUE(run.backAfterUs);
    EXPECT_GE(*run.backAfterUs, 7000000u);  // the run's fixed wait before the rescan
    ASSERT_EQ(run.targetChecks.size(), 1u);
    EXPECT_EQ(run.targetChecks[0].mark, std::optional<std::uint8_t>(0xE0));
    EXPECT_EQ(run.target, run.targetChecks[0].device);
    EXPECT_NE(run.target, run.device);  // it came back under another address
    EXPECT_EQ(run.erase0606, std::optional<std::uint8_t>(0x07));
    for (const UpdateStep step : {UpdateStep::Erase, UpdateStep::Program, UpdateStep::Verify}) {
        ASSERT_EQ(run.passes.count(step), 1u) << StepName(step);
        EXPECT_EQ(run.passes.at(step).blocks, kImageBlocks) << StepName(step);
        EXPECT_EQ(run.passes.at(step).firstAddress, 0x1800u);
        EXPECT_EQ(run.passes.at(step).endAddress, kImageLength);
    }
    EXPECT_EQ(run.exitWrites, 7u);
    EXPECT_EQ(run.image, testing::kTernNew);
    EXPECT_EQ(run.nowRunning, testing::kTernNew);
    EXPECT_FALSE(run.firstFailure);
    EXPECT_FALSE(run.difference);
}

TEST(CaptureStoryDetails, FailedEraseNamesTheRegisterAndTheAnswer) {
    const CapturedUpdate capture(RowNamed("EraseRefusedByWriteProtection"));
    const RunStory& run = capture.Story().runs.at(0);
    ASSERT_TRUE(run.firstFailure);
    EXPECT_EQ(run.firstFailure->transfer.reg, 0x0444u);
    EXPECT_FALSE(run.firstFailure->transfer.read);
    EXPECT_EQ(run.reason,
              "write to write protection 0x0444 on " + run.target + ": stalled (EPIPE)");
    EXPECT_EQ(run.passes.count(UpdateStep::Erase), 0u);
    EXPECT_EQ(run.exitWrites, 0u);  // a failed update stays in its bootloader
    EXPECT_NE(run.next.find(ThisSystemDocs().recovery), std::string::npos) << run.next;
}

TEST(CaptureStoryDetails, VerifyDifferenceNamesAddressExpectedAndReadByte) {
    const CapturedUpdate capture(RowNamed("VerifyDifference"));
    const RunStory& run = capture.Story().runs.at(0);
    ASSERT_TRUE(run.difference);
    EXPECT_EQ(run.difference->address, kCorruptAddress);
    EXPECT_EQ(run.difference->read, kCorruptValue);
    EXPECT_EQ(run.difference->expected, capture.ImageAt(kCorruptAddress));
    EXPECT_NE(run.difference->expected, kCorruptValue);
    EXPECT_FALSE(run.firstFailure);  // every transfer went through; the bytes differ
}

TEST(CaptureStoryDetails, CutCapturesAreMarkedAndCountOnlyWhatWasSent) {
    const CapturedUpdate capture(RowNamed("CutInTheProgram"));
    EXPECT_TRUE(capture.Story().cutOff);
    const RunStory& run = capture.Story().runs.at(0);
    EXPECT_EQ(run.passes.at(UpdateStep::Erase).blocks, kImageBlocks);
    // The fifth command's submission is cut short: four were acknowledged.
    EXPECT_EQ(run.passes.at(UpdateStep::Program).blocks, 4u);
    EXPECT_FALSE(run.firstFailure);
}

TEST(CaptureStoryDetails, OtherDevicesAreNotControllers) {
    const CapturedUpdate plain(RowNamed("GoodUpdate"));
    const CapturedUpdate mixed(RowNamed("OtherDeviceMixedIn"));
    ASSERT_EQ(mixed.Story().controllers.size(), plain.Story().controllers.size());
    for (std::size_t i = 0; i < plain.Story().controllers.size(); ++i)
        EXPECT_EQ(mixed.Story().controllers[i].device, plain.Story().controllers[i].device);
    EXPECT_EQ(mixed.Story().runs.at(0).passes.at(UpdateStep::Erase).blocks, kImageBlocks);
    EXPECT_FALSE(mixed.Story().runs.at(0).firstFailure);
}

// The same update as Wireshark or tcpdump saved it tells the same story, failures and all.
TEST(CaptureStoryDetails, EveryCaptureFormatTellsTheSameStory) {
    namespace formats = tavelin::testing;
    using formats::Endian;
    for (const char* name : {"EraseRefusedByWriteProtection", "VerifyDifference"}) {
        const CapturedUpdate capture(RowNamed(name));
        const std::string expected = StoryText(capture.Story());
        const formats::CaptureBytes converted[] = {
            formats::AsPcapng(capture.PcapBytes(), Endian::Little,
                              capture::kLinkTypeUsbLinuxMmapped),
            formats::AsPcapng(capture.PcapBytes(), Endian::Big, capture::kLinkTypeUsbLinux),
            formats::AsClassicPcap(capture.PcapBytes(), Endian::Big, true,
                                   capture::kLinkTypeUsbLinux),
        };
        for (const formats::CaptureBytes& bytes : converted) {
            bool cutOff = true;
            std::string error;
            const auto packets = capture::ParsePcapUpToCut(bytes, cutOff, error);
            ASSERT_TRUE(packets) << name << ": " << error;
            EXPECT_EQ(StoryText(TellStory(RegisterTransfers(*packets), cutOff)), expected) << name;
        }
    }
}

}  // namespace
}  // namespace tavelin::capture
