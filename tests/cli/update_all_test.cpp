// SPDX-License-Identifier: Apache-2.0
// `update IMAGE --all` in-process against simulated controllers: which are updated, skipped,
// failed or not attempted, the summary and exit code, and what each controller runs after.

#include "cli/update_all.h"

#include "cli/update_all_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/user_docs.h"
#include "isp/sim_rig.h"

namespace tavelin::cli {
namespace {

using Kind = ControllerOutcome::Kind;
using sim::ControllerMode;

const IdentityBlock kWren = testing::Identity(0xE0, 0x01, 0x02, 0xC3, 0x12);
constexpr std::uint32_t kSettleMs = 5000;

sim::DeviceConfig Controller(const IdentityBlock& identity, bool eraseFails = false) {
    sim::DeviceConfig config;
    config.identity = identity;
    // The write protection cannot be cleared: the erase, and so the update, fails.
    if (eraseFails) config.faults.push_back({sim::FaultRule::Op::Write, 0x0444, 1, -1});
    return config;
}

struct AllRig {
    explicit AllRig(const std::vector<sim::DeviceConfig>& controllers)
        : image(testing::MakeImage(0x2100, testing::kTernNew)),
          imagePath(testing::WriteTestFile("image.bin", image)),
          appCtrl(rig.NewCtrl()),
          blCtrl(rig.NewCtrl()) {
        for (const sim::DeviceConfig& c : controllers) rig.bus.AddController(c);
    }

    UpdateAllResult Run(bool keepGoing) {
        UpdateAllContext ctx{*appCtrl, *blCtrl, rig.clock, rig.debug, progress, ""};
        ::testing::internal::CaptureStdout();
        UpdateAllResult result = UpdateEach(ctx, {imagePath.string(), {}, keepGoing, false});
        out = ::testing::internal::GetCapturedStdout();
        rig.clock.SleepMs(kSettleMs);  // every reset has ended
        return result;
    }

    // What controller i runs now: its mode, and its identity in application mode.
    [[nodiscard]] bool RunsImage(std::size_t i) {
        sim::SimController& c = rig.bus.Controller(i);
        (void)appCtrl->ScanDevice();  // brings back controllers whose reset is due
        return c.Mode() == ControllerMode::Application && c.Identity() == testing::kTernNew &&
               testing::FlashHoldsImage(c, image);
    }

    testing::SimRig rig;
    std::vector<std::uint8_t> image;
    std::filesystem::path imagePath;
    std::unique_ptr<UsbISPCtrl> appCtrl;
    std::unique_ptr<UsbISPCtrl> blCtrl;
    TerminalProgressBar progress{stderr, false};
    std::string out;
};

std::vector<Kind> Kinds(const UpdateAllResult& result) {
    std::vector<Kind> kinds;
    for (const ControllerOutcome& o : result.outcomes) kinds.push_back(o.kind);
    return kinds;
}

TEST(UpdateAll, UpdatesTheFittingSkipsTheOtherProductAndReportsTheFailure) {
    AllRig all(
        {Controller(testing::kTernOld), Controller(testing::kTernOld, true), Controller(kWren)});
    const UpdateAllResult result = all.Run(false);

    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(Kinds(result), (std::vector<Kind>{Kind::Updated, Kind::Failed, Kind::Skipped}));
    EXPECT_EQ(result.outcomes[0].before, testing::kTernOld);
    EXPECT_EQ(result.outcomes[0].after, testing::kTernNew);
    EXPECT_EQ(result.outcomes[1].after, std::nullopt);
    EXPECT_NE(result.outcomes[1].reason.find(ThisSystemDocs().recovery), std::string::npos);
    EXPECT_NE(result.outcomes[2].reason.find("does not apply to the controller"), std::string::npos)
        << result.outcomes[2].reason;

    EXPECT_TRUE(all.RunsImage(0));
    EXPECT_EQ(all.rig.bus.Controller(1).Mode(), ControllerMode::Bootloader);
    EXPECT_EQ(all.rig.bus.Controller(2).Mode(), ControllerMode::Application);
    EXPECT_EQ(all.rig.bus.Controller(2).Identity(), kWren);

    EXPECT_NE(all.out.find("Summary:\n"
                           "  Tern V1.2 (port 1-1) -> Tern V1.3: updated\n"
                           "  Tern V1.2 (port 1-2): failed (it waits in its bootloader; repair "
                           "it with tavelin-cli update " +
                           all.imagePath.string() + " --device 1-2 --yes; see " +
                           std::string(ThisSystemDocs().recovery) +
                           ")\n"
                           "  Wren V1.4 (port 1-3): skipped (Warning! Selected firmware does not "
                           "apply to the controller. Please select the corresponding firmware.)\n"),
              std::string::npos)
        << all.out;
}

struct KeepGoingRow {
    const char* name;
    bool keepGoing;
    Kind third;
    bool thirdRunsImage;
};

class UpdateAllStopTest : public ::testing::TestWithParam<KeepGoingRow> {};

TEST_P(UpdateAllStopTest, AFailedUpdateStopsTheRestUnlessKeepGoing) {
    AllRig all(
        {Controller(testing::kTernOld, true), Controller(kWren), Controller(testing::kTernOld)});
    const UpdateAllResult result = all.Run(GetParam().keepGoing);
    EXPECT_EQ(result.exitCode, 1);  // one fitting controller was not updated either way
    EXPECT_EQ(Kinds(result), (std::vector<Kind>{Kind::Failed, Kind::Skipped, GetParam().third}));
    EXPECT_EQ(all.RunsImage(2), GetParam().thirdRunsImage);
    EXPECT_EQ(all.rig.bus.Controller(0).Mode(), ControllerMode::Bootloader);
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdateAllStopTest,
                         ::testing::Values(KeepGoingRow{"Stops", false, Kind::NotAttempted, false},
                                           KeepGoingRow{"KeepGoing", true, Kind::Updated, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateAll, BootloaderDevicesAreListedNeverTakenAndExitIsZeroWhenAllFittingWereUpdated) {
    sim::DeviceConfig waiting;
    waiting.mode = ControllerMode::Bootloader;
    AllRig all({Controller(testing::kTernOld), waiting, Controller(testing::kTernOld)});
    const UpdateAllResult result = all.Run(false);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Kinds(result), (std::vector<Kind>{Kind::Updated, Kind::Updated, Kind::Bootloader}));
    EXPECT_NE(result.outcomes[2].reason.find(ThisSystemDocs().recovery), std::string::npos);
    EXPECT_TRUE(all.RunsImage(0));
    EXPECT_TRUE(all.RunsImage(2));
    // The waiting bootloader was never flashed: its flash is still blank past 0x1800.
    EXPECT_EQ(all.rig.bus.Controller(1).Mode(), ControllerMode::Bootloader);
    EXPECT_EQ(all.rig.bus.Controller(1).Flash()[0x1800], 0xFF);
}

// Controllers that --all cannot reach are failures, not silence: one held by another
// program, and one that leaves the bus before its turn.
TEST(UpdateAll, HeldOrVanishedControllersAreFailuresWithTheirPorts) {
    sim::DeviceConfig held = Controller(testing::kTernOld);
    held.open_fails = true;
    sim::DeviceConfig leaving = Controller(testing::kTernOld);
    // Its second identity read is the re-scan before its turn.
    leaving.faults.push_back(
        {sim::FaultRule::Op::Read, 0xB500, 2, 1, sim::FaultRule::Effect::Disconnect});
    AllRig all({Controller(testing::kTernOld), held, leaving});
    const UpdateAllResult result = all.Run(true);

    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(Kinds(result), (std::vector<Kind>{Kind::Updated, Kind::Failed, Kind::Failed}));
    EXPECT_EQ(result.outcomes[1].name, "Tern V1.2");
    EXPECT_EQ(result.outcomes[1].port, "1-3");  // listed before the held one, of no product
    EXPECT_NE(result.outcomes[1].reason.find("not found by the scan before its update"),
              std::string::npos)
        << result.outcomes[1].reason;
    EXPECT_NE(result.outcomes[1].reason.find("is not on the bus"), std::string::npos);
    EXPECT_EQ(result.outcomes[2].port, "1-2");
    EXPECT_NE(result.outcomes[2].reason.find("in use by another program"), std::string::npos);
    EXPECT_TRUE(all.RunsImage(0));
    EXPECT_EQ(all.rig.bus.Controller(1).Identity(), testing::kTernOld);
}

// Each controller is credited only with what the device on its own port reports.
TEST(UpdateAll, AControllerThatCannotBeReadAfterItsUpdateIsNotCreditedWithAnother) {
    sim::DeviceConfig unreadable = Controller(testing::kTernOld);
    // Every identity read after the first scan's and its bootloader's fails.
    unreadable.faults.push_back({sim::FaultRule::Op::Read, 0xB500, 3, -1});
    AllRig all({unreadable, Controller(testing::kTernOld)});
    const UpdateAllResult result = all.Run(true);

    ASSERT_EQ(Kinds(result), (std::vector<Kind>{Kind::Updated, Kind::Updated}));
    EXPECT_EQ(result.outcomes[0].after, std::nullopt);
    EXPECT_EQ(result.outcomes[1].after, testing::kTernNew);
    const auto json = OutcomeJson(result.outcomes[0])["controller"];
    EXPECT_EQ(json["port"], "1-1");
    EXPECT_EQ(json["identity_before"], "e0,01,02,c2,12");
    EXPECT_EQ(json["product_before"], "Tern V1.2");
    EXPECT_TRUE(json["identity_after"].is_null());
    EXPECT_EQ(OutcomeJson(result.outcomes[1])["controller"]["product_after"], "Tern V1.3");
    EXPECT_NE(all.out.find("Tern V1.2 (port 1-1) -> (not seen yet): updated"), std::string::npos)
        << all.out;
}

TEST(UpdateAll, AnImageThatFitsNoneExits3) {
    AllRig all({Controller(kWren)});
    const UpdateAllResult result = all.Run(false);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(Kinds(result), std::vector<Kind>{Kind::Skipped});
    EXPECT_EQ(all.rig.bus.Controller(0).Identity(), kWren);
}

}  // namespace
}  // namespace tavelin::cli
