// SPDX-License-Identifier: Apache-2.0
// Backup, update, rollback on the simulator: after the rollback the controller's whole flash
// is byte for byte what it was before the update, whether the new image is shorter than the
// old one, as long, or longer. The backup is taken either by the update itself (before its
// erase) or by a read session beforehand over the range the new image erases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backup_image.h"
#include "app/checked_update.h"
#include "app/image_check.h"
#include "app/read_run.h"
#include "isp/sim_rig.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;

constexpr std::size_t kOldLength = 0x2100;

struct TripRow {
    const char* name;
    std::size_t newLength;
    bool backupInTheUpdate;  // else a read session before it
};

const TripRow kTrips[] = {
    {"shorter image, backup in the update", 0x2080, true},
    {"as long, backup in the update", kOldLength, true},
    {"longer image with a partial page, backup in the update", 0x3050, true},
    {"shorter image, backup beforehand", 0x2080, false},
    {"longer image, backup beforehand", 0x4000, false},
};

struct TripRig : SimRig {
    TripRig() {
        sim::DeviceConfig config;
        config.firmware = WriteTestFile("old.bin", MakeImage(kOldLength, kTernOld, 0x11));
        controller = &bus.AddController(config);
    }

    void Settle() {
        clock.SleepMs(5000);
        bus.DestroyDeviceSet(bus.OpenDeviceSet(usb::AppInterfaceClass));
    }

    // Scans, checks `path` as "Browse" would (with the given options) and updates entry 0.
    [[nodiscard]] UpdateOutcome Update(const std::filesystem::path& path, CheckOptions options,
                                       const KeepBackup& keep = {}) {
        auto appCtrl = NewCtrl();
        auto blCtrl = NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, clock, debug, reporter};
        EXPECT_EQ(appCtrl->ScanDevice(), 1);
        const ImageCheck check =
            CheckImageFile(DeviceKind::Application, appCtrl->m_IdentityBlocks[0], path, options);
        EXPECT_TRUE(check.Accepted()) << check.stored;
        if (!check.Accepted()) return {};
        const UpdateOutcome outcome =
            RunCheckedUpdate(*this, ctx, true, 0, *check.Accepted(), keep).outcome;
        Settle();
        return outcome;
    }

    [[nodiscard]] std::vector<std::uint8_t> ReadSession(FlashRange range) {
        auto appCtrl = NewCtrl();
        auto blCtrl = NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, clock, debug, reporter};
        EXPECT_EQ(appCtrl->ScanDevice(), 1);
        ReadOutcome outcome = RunCheckedRead(*this, ctx, true, 0, range);
        Settle();
        return BackupImage(range, outcome.bytes);
    }

    [[nodiscard]] std::vector<std::uint8_t> WholeFlash() const {
        return {controller->Flash().begin(), controller->Flash().end()};
    }

    NullUpdateReporter reporter;
    sim::SimController* controller = nullptr;
};

TEST(ReadRoundTripTest, RollbackRestoresTheWholeFlash) {
    for (const TripRow& row : kTrips) {
        SCOPED_TRACE(row.name);
        TripRig rig;
        const std::vector<std::uint8_t> before = rig.WholeFlash();
        const auto newFile = WriteTestFile("new.bin", MakeImage(row.newLength, kTernNew, 0x77));
        std::vector<std::uint8_t> backup;
        const KeepBackup keep = [&](FlashRange range, std::span<const std::uint8_t> bytes) {
            backup = BackupImage(range, bytes);
            return true;
        };
        if (!row.backupInTheUpdate) backup = rig.ReadSession(AppAreaUpTo(row.newLength));
        ASSERT_EQ(rig.Update(newFile, {}, row.backupInTheUpdate ? keep : KeepBackup{}).kind,
                  UpdateOutcome::Kind::Succeeded);
        ASSERT_NE(rig.WholeFlash(), before);
        ASSERT_EQ(backup.size(), AppAreaUpTo(row.newLength).end);

        const auto backupFile = WriteTestFile("backup.bin", backup);
        ASSERT_EQ(rig.Update(backupFile, {false, true}).kind, UpdateOutcome::Kind::Succeeded);
        EXPECT_EQ(rig.controller->Mode(), ControllerMode::Application);
        const auto difference = FirstDifference(0, before, rig.WholeFlash());
        EXPECT_FALSE(difference) << "first difference at 0x" << std::hex << difference->address;
    }
}

// An update whose backup could not be written erases nothing and resets the controller
// into the application it ran; the whole session was a read session.
TEST(ReadRoundTripTest, AnUnwrittenBackupErasesNothing) {
    TripRig rig;
    const std::vector<std::uint8_t> before = rig.WholeFlash();
    const auto newFile = WriteTestFile("new.bin", MakeImage(0x3000, kTernNew, 0x77));
    const UpdateOutcome outcome =
        rig.Update(newFile, {}, [](FlashRange, std::span<const std::uint8_t>) { return false; });
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed);
    EXPECT_EQ(outcome.failedStep, RunStep::Backup);
    EXPECT_EQ(rig.WholeFlash(), before);
    EXPECT_EQ(rig.controller->Mode(), ControllerMode::Application);
    EXPECT_TRUE(rig.controller->OnBus());
}

}  // namespace
}  // namespace tavelin
