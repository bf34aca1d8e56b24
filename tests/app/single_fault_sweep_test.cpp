// SPDX-License-Identifier: Apache-2.0
// No single fault loses a controller. A full update is run once cleanly to count its
// transfers; then, for every position k, once more with one fault at transfer k. Whatever
// happens, success is claimed only for a controller running the new image, a half-written
// application is never started, and a second update from a fresh scan finishes the job.
// The interrupted-update cases add a power cycle after the fault, which may start a
// half-written application, and repair it the way a user would: check and update again.
// No page ever holds old and new bytes programmed over each other, and the repair works for
// an image of the controller's own product code and for one of its sister code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/checked_update.h"
#include "app/image_check.h"
#include "app/update_run.h"
#include "isp/sim_rig.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;
using sim::FaultRule;
using Effect = FaultRule::Effect;

constexpr std::size_t kImageLength = 0x2100;

// The image an update installs: one of the controller's own product code, or one of the
// sister code the product rule also accepts ("Tern" 0x01 onto a "Tern" 0xC2). Programming
// it over pages that were not erased would leave an identity naming no product at all.
struct NewImage {
    const char* name;
    IdentityBlock identity;
    const char* productText;
};

const NewImage kSameCode{"same product code", kTernNew, "Tern V1.3"};
const NewImage kSisterCode{"sister product code", Identity(0xE0, 0x01, 0x02, 0x01, 0x14),
                           "Tern V1.4"};

// One controller running the old image, and the new image accepted for it.
struct SweepRig : SimRig {
    SweepRig(const std::filesystem::path& oldFile, const std::vector<std::uint8_t>& newImage,
             const std::filesystem::path& newFile, const NewImage& kind) {
        sim::DeviceConfig config;
        config.firmware = oldFile;
        controller = &bus.AddController(config);
        accepted = {newFile, static_cast<std::int32_t>(newImage.size()), kind.identity,
                    kind.productText, Sha256Of(newImage)};
    }

    // Runs one update from a fresh scan on whatever entry the controller shows now.
    [[nodiscard]] std::optional<UpdateOutcome> UpdateFromFreshScan() {
        auto appCtrl = NewCtrl();
        auto blCtrl = NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, clock, debug, reporter};
        const int apps = appCtrl->ScanDevice();
        const int bootloaders = blCtrl->ReScanBLDevice();
        if (apps == 1) return RunCheckedUpdate(*this, ctx, true, 0, accepted).outcome;
        if (bootloaders == 1) return RunCheckedUpdate(*this, ctx, false, 0, accepted).outcome;
        return std::nullopt;
    }

    // What a user does after an interrupted update: scan, check the image as the tool would
    // (the same version, which a half-written application may already report, only with
    // --allow-reinstall; a controller stuck in its bootloader with the confirmation given),
    // and update. Fails the test when the check refuses.
    [[nodiscard]] std::optional<UpdateOutcome> UpdateLikeAUser() {
        auto appCtrl = NewCtrl();
        auto blCtrl = NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, clock, debug, reporter};
        const int apps = appCtrl->ScanDevice();
        const int bootloaders = blCtrl->ReScanBLDevice();
        if (apps == 1) {
            const IdentityBlock running = appCtrl->m_IdentityBlocks[0];
            usedReinstall = running.Version() == accepted.identity.Version();
            const ImageCheck check = CheckImageFile(DeviceKind::Application, running, accepted.path,
                                                    {usedReinstall, false});
            EXPECT_EQ(check.verdict, ImageCheck::Verdict::Accepted) << check.stored;
            if (!check.Accepted()) return std::nullopt;
            return RunCheckedUpdate(*this, ctx, true, 0, *check.Accepted()).outcome;
        }
        if (bootloaders != 1) return std::nullopt;
        const ImageCheck check = ResolveConfirmation(
            CheckImageFile(DeviceKind::Bootloader, IdentityBlock{}, accepted.path), true);
        EXPECT_EQ(check.verdict, ImageCheck::Verdict::Accepted) << check.stored;
        if (!check.Accepted()) return std::nullopt;
        return RunCheckedUpdate(*this, ctx, false, 0, *check.Accepted()).outcome;
    }

    // Lets any reset finish and brings the bus up to date with it.
    void Settle() {
        clock.SleepMs(5000);
        bus.DestroyDeviceSet(bus.OpenDeviceSet(usb::AppInterfaceClass));
    }

    NullUpdateReporter reporter;
    AcceptedImage accepted;
    sim::SimController* controller = nullptr;
    bool usedReinstall = false;
};

bool AppAreaEquals(sim::SimController& controller, const std::vector<std::uint8_t>& image) {
    return FlashHoldsImage(controller, image);
}

bool RunsImage(sim::SimController& controller, const std::vector<std::uint8_t>& image) {
    return controller.Mode() == ControllerMode::Application && controller.OnBus() &&
           AppAreaEquals(controller, image);
}

// The first page of the application area that holds the old image AND the new one, bit by
// bit: the new image programmed over a page the erase did not reach. -1 if there is none.
long MixedPage(sim::SimController& controller, const std::vector<std::uint8_t>& oldImage,
               const std::vector<std::uint8_t>& newImage) {
    constexpr std::size_t kPage = 0x80;
    const auto flash = controller.Flash();
    for (std::size_t page = 0x1800; page < newImage.size(); page += kPage) {
        bool mixed = true;
        bool differs = false;
        for (std::size_t i = page; i < std::min(page + kPage, newImage.size()); ++i) {
            const auto both = static_cast<std::uint8_t>(oldImage[i] & newImage[i]);
            mixed = mixed && flash[i] == both;
            differs = differs || (both != oldImage[i] && both != newImage[i]);
        }
        if (mixed && differs) return static_cast<long>(page);
    }
    return -1;
}

class SingleFaultSweep : public ::testing::Test {
  protected:
    void SetUp() override { UseImage(kSameCode); }

    void UseImage(const NewImage& kind) {
        m_kind = kind;
        m_old = MakeImage(kImageLength, kTernOld, 0x11);
        m_new = MakeImage(kImageLength, kind.identity, 0x77);
        m_oldFile = WriteTestFile("old.bin", m_old);
        m_newFile = WriteTestFile("new.bin", m_new);
    }

    [[nodiscard]] std::unique_ptr<SweepRig> NewRig() {
        return std::make_unique<SweepRig>(m_oldFile, m_new, m_newFile, m_kind);
    }

    // The transfers a clean update makes, counted from after the scan that lists it.
    [[nodiscard]] int CleanRunTransfers() {
        auto rig = NewRig();
        auto appCtrl = rig->NewCtrl();
        auto blCtrl = rig->NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, rig->clock, rig->debug, rig->reporter};
        EXPECT_EQ(appCtrl->ScanDevice(), 1);
        rig->bus.Trace().Clear();
        EXPECT_EQ(RunCheckedUpdate(*rig, ctx, true, 0, rig->accepted).outcome.kind,
                  UpdateOutcome::Kind::Succeeded);
        for (const auto& record : rig->Transfers()) EXPECT_TRUE(record.ok);
        return static_cast<int>(rig->Transfers().size());
    }

    // Runs the update with one fault at transfer k and checks every promise; returns the
    // outcome's name for the tally.
    std::string SweepOne(Effect effect, int k) {
        auto rig = NewRig();
        auto appCtrl = rig->NewCtrl();
        auto blCtrl = rig->NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, rig->clock, rig->debug, rig->reporter};
        if (appCtrl->ScanDevice() != 1) return "not listed before the run";
        sim::SimController& controller = *rig->controller;
        controller.Config().faults.push_back({FaultRule::Op::Any, std::nullopt, k, 1, effect});

        const UpdateOutcome first = RunCheckedUpdate(*rig, ctx, true, 0, rig->accepted).outcome;
        EXPECT_EQ(MixedPage(controller, m_old, m_new), -1)
            << "a page holds old and new bytes programmed over each other";
        if (effect == Effect::Disconnect && !controller.OnBus() &&
            !controller.PendingReenumeration())
            controller.PowerOn();
        rig->Settle();

        if (first.kind == UpdateOutcome::Kind::Succeeded) {
            EXPECT_TRUE(RunsImage(controller, m_new))
                << "success claimed for a controller not running the new image";
        }
        if (effect != Effect::Disconnect && controller.Mode() == ControllerMode::Application) {
            EXPECT_TRUE(AppAreaEquals(controller, m_old) || AppAreaEquals(controller, m_new))
                << "a mixed application area was started";
        }
        if (first.kind == UpdateOutcome::Kind::Succeeded) return "succeeded";
        if (RunsImage(controller, m_new)) return "failure reported, new image running";

        const bool wasApplication = controller.Mode() == ControllerMode::Application;
        const auto second = rig->UpdateFromFreshScan();
        EXPECT_TRUE(second.has_value()) << "the controller shows no entry to update";
        if (!second) return "lost";
        EXPECT_EQ(second->kind, UpdateOutcome::Kind::Succeeded);
        rig->Settle();
        EXPECT_TRUE(RunsImage(controller, m_new)) << "the second update did not finish it";
        return wasApplication ? "recovered from its product entry"
                              : "recovered from Unknown device0";
    }

    // Runs the update with one fault at transfer k, then cuts the power and plugs the
    // controller in again: whatever application the flash now holds may start. A second
    // update, made as a user would make it, must leave it running the new image.
    std::string InterruptOne(Effect effect, int k) {
        auto rig = NewRig();
        auto appCtrl = rig->NewCtrl();
        auto blCtrl = rig->NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, rig->clock, rig->debug, rig->reporter};
        if (appCtrl->ScanDevice() != 1) return "not listed before the run";
        sim::SimController& controller = *rig->controller;
        controller.Config().faults.push_back({FaultRule::Op::Any, std::nullopt, k, 1, effect});

        const UpdateOutcome first = RunCheckedUpdate(*rig, ctx, true, 0, rig->accepted).outcome;
        EXPECT_EQ(MixedPage(controller, m_old, m_new), -1)
            << "a page holds old and new bytes programmed over each other";
        controller.Unplug();
        controller.PowerOn();
        rig->Settle();
        if (first.kind == UpdateOutcome::Kind::Succeeded) {
            EXPECT_TRUE(RunsImage(controller, m_new))
                << "success claimed for a controller not running the new image";
            return "succeeded";
        }

        const bool wasApplication = controller.Mode() == ControllerMode::Application;
        const auto second = rig->UpdateLikeAUser();
        EXPECT_TRUE(second.has_value()) << "the controller shows no entry to update";
        if (!second) return "lost";
        EXPECT_EQ(second->kind, UpdateOutcome::Kind::Succeeded);
        rig->Settle();
        EXPECT_TRUE(RunsImage(controller, m_new)) << "the second update did not finish it";
        if (!wasApplication) return "recovered from Unknown device0";
        return rig->usedReinstall ? "recovered with --allow-reinstall"
                                  : "recovered from its product entry";
    }

    enum class After { Retry, PowerCycleAndRepair };

    void Sweep(Effect effect, const char* name, After after = After::Retry) {
        const int transfers = CleanRunTransfers();
        ASSERT_GT(transfers, 100);
        std::map<std::string, int> tally;
        for (int k = 1; k <= transfers; ++k) {
            SCOPED_TRACE("fault at transfer " + std::to_string(k));
            ++tally[after == After::Retry ? SweepOne(effect, k) : InterruptOne(effect, k)];
            if (HasFatalFailure()) return;
        }
        std::string summary = std::string(name) + ": " + std::to_string(transfers) + " positions;";
        for (const auto& [outcome, count] : tally)
            summary += " " + outcome + " " + std::to_string(count) + ";";
        std::printf("%s\n", summary.c_str());
        RecordProperty("summary", summary);
        EXPECT_EQ(tally.count("lost"), 0u);
    }

    NewImage m_kind = kSameCode;
    std::vector<std::uint8_t> m_old;
    std::vector<std::uint8_t> m_new;
    std::filesystem::path m_oldFile;
    std::filesystem::path m_newFile;
};

TEST_F(SingleFaultSweep, FailedTransferAtEveryPosition) {
    Sweep(Effect::Fail, "failed transfer");
}

TEST_F(SingleFaultSweep, LostAcknowledgementAtEveryPosition) {
    Sweep(Effect::LostAck, "lost acknowledgement");
}

TEST_F(SingleFaultSweep, DisconnectAtEveryPosition) {
    Sweep(Effect::Disconnect, "disconnect");
}

TEST_F(SingleFaultSweep, InterruptedUpdateAtEveryPositionIsRepaired) {
    Sweep(Effect::Disconnect, "interrupted by a disconnect, then power cycle",
          After::PowerCycleAndRepair);
}

TEST_F(SingleFaultSweep, FailedTransferThenPowerCycleIsRepaired) {
    Sweep(Effect::Fail, "failed transfer, then power cycle", After::PowerCycleAndRepair);
}

TEST_F(SingleFaultSweep, LostAcknowledgementThenPowerCycleIsRepaired) {
    Sweep(Effect::LostAck, "lost acknowledgement, then power cycle", After::PowerCycleAndRepair);
}

struct SisterRow {
    const char* name;
    Effect effect;
    friend void PrintTo(const SisterRow& row, std::ostream* os) { *os << row.name; }
};

class SisterCodeSweep : public SingleFaultSweep, public ::testing::WithParamInterface<SisterRow> {};

TEST_P(SisterCodeSweep, FaultThenPowerCycleIsRepaired) {
    UseImage(kSisterCode);
    const std::string name = std::string(GetParam().name) + ", sister code, then power cycle";
    Sweep(GetParam().effect, name.c_str(), After::PowerCycleAndRepair);
}

INSTANTIATE_TEST_SUITE_P(Effects, SisterCodeSweep,
                         ::testing::Values(SisterRow{"FailedTransfer", Effect::Fail},
                                           SisterRow{"LostAcknowledgement", Effect::LostAck},
                                           SisterRow{"Disconnect", Effect::Disconnect}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin
