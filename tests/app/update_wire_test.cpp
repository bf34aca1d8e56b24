// SPDX-License-Identifier: Apache-2.0
// Update runs through every branch of the buffer handshake and the bootloader entry, each
// replayed by the wire checker. A scenario must also show that it reached the branch it is
// there for, so a change of timing cannot quietly turn it into another copy of the easy path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/checked_update.h"
#include "isp/sim_rig.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;
using sim::DeviceConfig;
using Kind = UpdateOutcome::Kind;
using wire::WireStats;

// Erase stays on buffer 0, programming alternates and keeps both busy at once, so with an
// odd number of blocks the last one lands on buffer 0 and verify starts on buffer 1, whose
// status it has to poll several times.
sim::Timing SlowBuffers() {
    sim::Timing timing;
    timing.erase_busy_us = 500;
    timing.program_busy_us = 30'000;
    timing.verify_busy_us = 6'000;
    return timing;
}

// The controller comes back after the rescan's ten attempts, which follow each other
// without a pause: the run must not find it.
sim::Timing LateReturn() {
    sim::Timing timing;
    // The run waits 7000 ms before it rescans, so the return at 7600 ms lies 600 ms past the first
    // attempt. Ten attempts without a pause have to be over before then; a smaller value could let
    // one of the last attempts find the controller and turn the expected failure into a success.
    timing.reenumerate_ms = 7600;
    return timing;
}

// The read-back of the first verify block takes longer than the host may wait for it.
sim::Timing VerifyNeverReady() {
    sim::Timing timing;
    timing.verify_busy_us = 3'000'000;
    return timing;
}

// One scenario: how the simulated controller starts, what the host sends and what must come out.
// `configure` is applied after the mode and identity defaults and can override them. `reached`
// judges the counters collected by the wire checker, while `modeWarning` is compared both ways, so
// a row with false also demands that the warning is absent.
struct Row {
    const char* name;
    bool fromApplication;
    std::size_t imageLength;
    sim::Timing timing;
    std::function<void(DeviceConfig&)> configure;
    Kind kind;
    bool modeWarning;  // the erase reports 0x0606
    std::function<bool(const WireStats&)> reached;
};

// Image lengths choose the buffer pattern, with blocks of 0x80 bytes from 0x1800. 0x2100 gives
// 0x900 / 0x80 = 18 blocks, an even number; 0x2080 gives 0x880 / 0x80 = 17, an odd one. 0x2150
// leaves 0x50 bytes after 18 whole blocks, and the short block count of 2 fits one in programming
// and one in verify.
const Row kRows[] = {
    {"application device, both buffers ready at once",
     true,
     0x2100,
     {},
     [](DeviceConfig&) {},
     Kind::Succeeded,
     false,
     [](const WireStats& s) { return s.freeRamBothReady > 0 && s.freeRamOnlyBuffer1 > 0; }},
    {"bootloader device, partial last block",
     false,
     0x2150,
     {},
     [](DeviceConfig&) {},
     Kind::Succeeded,
     false,
     [](const WireStats& s) { return s.shortBlocks == 2; }},
    {"verify on buffer 1 with several status polls", true, 0x2080, SlowBuffers(),
     [](DeviceConfig&) {}, Kind::Succeeded, false,
     [](const WireStats& s) {
         // With 17 blocks and programming that starts on buffer 0, block 17 goes to buffer 0 as
         // well, which leaves buffer 1 for the first verify block. The poll minimums prove that
         // the host really waited; a block count above zero alone would also pass with buffers
         // that were ready at once.
         return s.verifyBlocks[1] > 0 && s.maxVerifyPolls >= 3 && s.maxFreeRamPolls >= 2;
     }},
    {"status bytes with other bits set", false, 0x2080, SlowBuffers(),
     [](DeviceConfig& c) {
         // Each of these four bytes has more than one bit set, so a host that compared a whole
         // status byte instead of testing a bit could misjudge it. The slow timing stays, because
         // the bytes matter just when the host has to poll.
         c.status = {{0x03, 0x0E}, {0x41, 0xFD}};
     },
     Kind::Succeeded, false,
     [](const WireStats& s) { return s.verifyBlocks[1] > 0 && s.maxVerifyPolls >= 3; }},
    {"0x0606 with bits the entry OR leaves alone",
     true,
     0x2100,
     {},
     [](DeviceConfig& c) {
         // An OR has to hand bit 0x10 of this value back, so the byte written depends on the byte
         // read. A host that wrote a fixed value would lose that bit.
         c.registers.application[0x0606] = 0x16;
         // 0x1F & 0x07 is 0x07: the three low bits are all set, and the higher ones must not cause
         // the warning. In the next row 0x05 lacks bit 0x02, which brings the warning but still
         // lets the update succeed.
         c.registers.bootloader[0x0606] = 0x1F;
     },
     Kind::Succeeded,
     false,
     [](const WireStats&) { return true; }},
    {"bootloader 0x0606 without its three low bits",
     false,
     0x2100,
     {},
     [](DeviceConfig& c) { c.registers.bootloader[0x0606] = 0x05; },
     Kind::Succeeded,
     true,
     [](const WireStats&) { return true; }},
    {"buffers that never turn ready",
     false,
     0x2100,
     {},
     [](DeviceConfig& c) { c.never_ready = true; },
     Kind::Failed,
     false,
     // The erase times out; after a failed erase nothing else waits for a buffer.
     [](const WireStats& s) { return s.freeRamNeither == 1 && s.maxFreeRamPolls > 100; }},
    {"verify read-back that never turns ready", true, 0x2100, VerifyNeverReady(),
     [](DeviceConfig&) {}, Kind::Failed, false,
     [](const WireStats& s) { return s.verifyTimeOuts == 1 && s.maxVerifyPolls > 500; }},
    {"controller back after the rescan gave up", true, 0x2100, LateReturn(), [](DeviceConfig&) {},
     Kind::Failed, false, [](const WireStats&) { return true; }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failing test would print the raw bytes of the row.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class UpdateWire : public ::testing::TestWithParam<Row> {};

TEST_P(UpdateWire, RunConformsAndReachesItsBranch) {
    const Row& row = GetParam();
    sim::Scenario scenario;
    scenario.timing = row.timing;
    // The rig takes its timing from the scenario at construction, so the row's timing must be in
    // place before this line.
    SimRig rig(scenario);
    DeviceConfig config;
    config.mode = row.fromApplication ? ControllerMode::Application : ControllerMode::Bootloader;
    config.identity = kTernOld;
    row.configure(config);
    auto& controller = rig.bus.AddController(config);
    const auto image = MakeImage(row.imageLength, kTernNew);
    // Length, digest and file contents all come from the same `image` vector. Keep them together
    // when changing a scenario, since the final flash comparison uses that vector too.
    const AcceptedImage accepted{WriteTestFile("image.bin", image),
                                 static_cast<std::int32_t>(image.size()), kTernNew, "Tern V1.3",
                                 Sha256Of(image)};
    auto appCtrl = rig.NewCtrl();
    auto blCtrl = rig.NewCtrl();
    NullUpdateReporter reporter;
    UpdateRunContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, reporter};
    // The scan has to match the mode the controller starts in, and it must find exactly one device
    // because the run below addresses index 0.
    ASSERT_EQ(row.fromApplication ? appCtrl->ScanDevice() : blCtrl->ReScanBLDevice(), 1);

    const CheckedRun run = RunCheckedUpdate(rig, ctx, row.fromApplication, 0, accepted);
    EXPECT_EQ(run.outcome.kind, row.kind);
    const WireStats& w = run.wire;
    // The message prints all the counters that the `reached` predicates use, so a miss shows which
    // number fell short. A predicate on a further counter needs that counter here too.
    EXPECT_TRUE(row.reached(w)) << "the scenario missed the branch it is for: verify blocks "
                                << w.verifyBlocks[0] << "/" << w.verifyBlocks[1] << ", polls "
                                << w.maxVerifyPolls << ", GetFreeRam both/0/1/neither "
                                << w.freeRamBothReady << "/" << w.freeRamOnlyBuffer0 << "/"
                                << w.freeRamOnlyBuffer1 << "/" << w.freeRamNeither
                                << ", most polls " << w.maxFreeRamPolls << ", short blocks "
                                << w.shortBlocks << ", verify time-outs " << w.verifyTimeOuts;
    EXPECT_EQ(rig.trace.Text().find("reg_0606(") != std::string::npos, row.modeWarning);
    // Comparing with an empty vector, instead of asking whether it is empty, makes a failure list
    // the violations themselves.
    EXPECT_EQ(controller.Violations(), std::vector<std::string>{});
    // A failed run may stop before or halfway through programming, so the flash contents are
    // compared just for successful rows.
    if (row.kind == Kind::Succeeded) {
        EXPECT_TRUE(FlashHoldsImage(controller, image));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, UpdateWire, ::testing::ValuesIn(kRows), [](const auto& info) {
    // GoogleTest accepts letters, digits and underscores in these names and requires them to be
    // unique. Two rows that differ only in punctuation would therefore collide after the
    // replacement.
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The checker itself: the trace of a clean run passes, and each single change to it is found.
TEST(WireChecker, FindsEverySingleChangeToACleanTrace) {
    SimRig rig;
    DeviceConfig config;
    config.identity = kTernOld;
    rig.bus.AddController(config);
    const auto image = MakeImage(0x2100, kTernNew);
    const AcceptedImage accepted{WriteTestFile("image.bin", image),
                                 static_cast<std::int32_t>(image.size()), kTernNew, "Tern V1.3",
                                 Sha256Of(image)};
    auto appCtrl = rig.NewCtrl();
    auto blCtrl = rig.NewCtrl();
    NullUpdateReporter reporter;
    UpdateRunContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, reporter};
    ASSERT_EQ(appCtrl->ScanDevice(), 1);
    // Built before the update, so that it holds the device lists the run starts from; the update
    // does its own scanning later.
    const wire::UpdatePlan plan{true, 0, appCtrl->m_DevicePaths, blCtrl->m_DevicePaths};
    // Drops the transfers of the scan above. The checker replays the update from its first
    // transfer and would otherwise meet the scan's reads there.
    rig.bus.Trace().Clear();
    ASSERT_EQ(UpdateAppDevice(ctx, 0, accepted).kind, Kind::Succeeded);
    const std::vector<usb::TransferRecord> clean = rig.Transfers();
    const std::uint64_t endUs = rig.clock.PeekUs();

    using Trace = std::vector<usb::TransferRecord>;
    // Gives the first transfer with that direction and register, as a reference into the trace so
    // that a change can edit it in place. A match must exist, because the search result is
    // dereferenced directly.
    const auto at = [](Trace& t, bool read, std::uint16_t reg) -> usb::TransferRecord& {
        return *std::find_if(t.begin(), t.end(), [&](const usb::TransferRecord& r) {
            return r.setup.IsDeviceToHost() == read && r.setup.wIndex == reg;
        });
    };
    const auto indexOf = [&](Trace& t, bool read, std::uint16_t reg) {
        return &at(t, read, reg) - t.data();
    };
    // `problem` is a part of the verdict that the change must produce, and an empty one means that
    // the trace has to pass. Matching the text shows that the checker found this change and not
    // some side effect.
    struct Change {
        const char* name;
        std::function<void(Trace&)> apply;
        const char* problem;
    };
    const Change changes[] = {
        {"none", [](Trace&) {}, ""},
        {"entry OR value", [&](Trace& t) { at(t, false, 0x0606).data = {0xE6}; }, "wrong data"},
        {"program data byte", [&](Trace& t) { at(t, false, 0xF000).data[5] ^= 1; }, "wrong data"},
        {"missing status read", [&](Trace& t) { t.erase(t.begin() + indexOf(t, true, 0xF1F9)); },
         "expected: read 0xF1F9"},
        {"extra target read",
         [&](Trace& t) {
             // The copy goes in front of the original, so the second read of 0x0605 stands where
             // the checker expects the next register. That is why the verdict is a wrong register
             // and not a surplus transfer at the end.
             const usb::TransferRecord copy = at(t, true, 0x0605);
             t.insert(t.begin() + indexOf(t, true, 0x0605), copy);
         },
         "wrong register"},
        {"entry writes swapped",
         [&](Trace& t) {
             // Setup and data change places but the time stamps stay, so the order is wrong while
             // the waits remain right.
             const auto i = indexOf(t, false, 0x0604);
             std::swap(t[i].setup, t[i + 1].setup);
             std::swap(t[i].data, t[i + 1].data);
         },
         "wrong register"},
        {"1 ms more before the erase",
         [&](Trace& t) {
             // Shifts the write to 0x0444 and everything after it, so exactly one gap grows by
             // 1000 us. Moving that one record alone would also shorten the gap behind it.
             for (auto i = indexOf(t, false, 0x0444); i < std::ssize(t); ++i) t[i].timeUs += 1000;
         },
         "waited 1.0"},
        {"verify read-back shorter",
         [&](Trace& t) {
             // Starts behind the first command write to 0xF0F1 and picks reads of 0xF000, which
             // leaves the program data written to the same register alone. The data keeps its
             // size, so the checker has to judge the requested length.
             const auto i = static_cast<std::size_t>(indexOf(t, false, 0xF0F1) + 1);
             for (std::size_t j = i; j < t.size(); ++j)
                 if (t[j].setup.IsDeviceToHost() && t[j].setup.wIndex == 0xF000)
                     t[j].setup.wLength = 0x40;
         },
         "wrong length"},
        {"flash write to another device",
         [&](Trace& t) { at(t, false, 0x044C).devicePath = "sim:9/bl#1"; }, "wrong device"},
        {"write sent as a read", [&](Trace& t) { at(t, false, 0x0454).setup.bmRequestType = 0xC0; },
         "request type"},
        {"trailing transfer", [&](Trace& t) { t.push_back(t.back()); }, "must not send"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A fresh copy per change keeps the changes from adding up. The "none" entry shows that
        // the untouched copy passes, so the other verdicts come from the change.
        Trace trace = clean;
        change.apply(trace);
        wire::WireChecker checker(trace);
        checker.SetImage(image);
        (void)checker.Update(plan);
        const std::string verdict = checker.Finish(endUs);
        if (std::string(change.problem).empty()) {
            EXPECT_EQ(verdict, "");
        } else {
            EXPECT_NE(verdict.find(change.problem), std::string::npos) << verdict;
        }
    }
}

}  // namespace
}  // namespace tavelin
