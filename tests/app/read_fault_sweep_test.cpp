// SPDX-License-Identifier: Apache-2.0
// No single fault in a read session changes the flash or loses the controller. A clean
// session is run once to count its transfers; then, for every position k, once more with one
// fault at transfer k (failed, lost acknowledgement, disconnect, buffers that hang). Whatever
// happens, bytes are returned only when they are the flash, the flash is untouched, and the
// controller ends in its application or in its bootloader, from where a power cycle starts
// its untouched application; a read from a fresh scan then succeeds.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/checked_update.h"
#include "app/read_run.h"
#include "isp/sim_rig.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using namespace testing;
using sim::ControllerMode;
using sim::FaultRule;
using Effect = FaultRule::Effect;

constexpr std::size_t kImageLength = 0x2100;

struct SweepRig : SimRig {
    explicit SweepRig(const std::filesystem::path& firmware) {
        sim::DeviceConfig config;
        config.firmware = firmware;
        controller = &bus.AddController(config);
        before.assign(controller->Flash().begin(), controller->Flash().end());
    }

    // Scans and reads from whichever entry the controller shows; nullopt when it shows none.
    [[nodiscard]] std::optional<ReadOutcome> ReadFromFreshScan(FlashRange range) {
        auto appCtrl = NewCtrl();
        auto blCtrl = NewCtrl();
        UpdateRunContext ctx{*appCtrl, *blCtrl, clock, debug, reporter};
        if (appCtrl->ScanDevice() == 1) return RunCheckedRead(*this, ctx, true, 0, range);
        if (blCtrl->ReScanBLDevice() == 1) return RunCheckedRead(*this, ctx, false, 0, range);
        return std::nullopt;
    }

    void Settle() {
        clock.SleepMs(5000);
        bus.DestroyDeviceSet(bus.OpenDeviceSet(usb::AppInterfaceClass));
    }

    [[nodiscard]] bool FlashUntouched() const {
        return std::equal(before.begin(), before.end(), controller->Flash().begin());
    }

    NullUpdateReporter reporter;
    sim::SimController* controller = nullptr;
    std::vector<std::uint8_t> before;
};

class ReadFaultSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        m_firmware = WriteTestFile("old.bin", MakeImage(kImageLength, kTernOld, 0x11));
    }

    [[nodiscard]] int CleanTransfers() {
        SweepRig rig(m_firmware);
        const auto outcome = rig.ReadFromFreshScan(m_range);
        EXPECT_TRUE(outcome && outcome->succeeded);
        return static_cast<int>(rig.Transfers().size());
    }

    std::string SweepOne(Effect effect, int k) {
        SweepRig rig(m_firmware);
        rig.controller->Config().faults.push_back({FaultRule::Op::Any, std::nullopt, k, 1, effect});
        const auto first = rig.ReadFromFreshScan(m_range);
        if (!first) return "not listed before the session";
        if (first->succeeded) {
            const auto flash = rig.controller->Flash();
            EXPECT_TRUE(
                std::equal(first->bytes.begin(), first->bytes.end(), flash.begin() + m_range.start))
                << "bytes returned that are not the flash";
        }
        EXPECT_TRUE(rig.FlashUntouched()) << "a read session changed the flash";
        if (!rig.controller->OnBus() && !rig.controller->PendingReenumeration())
            rig.controller->PowerOn();
        rig.Settle();
        std::string where = rig.controller->Mode() == ControllerMode::Application
                                ? "in its application"
                                : "in its bootloader";
        if (rig.controller->Mode() == ControllerMode::Bootloader) {
            // What the advice says for it: the application is untouched, a power cycle
            // starts it.
            rig.controller->Unplug();
            rig.controller->PowerOn();
            rig.Settle();
            EXPECT_EQ(rig.controller->Mode(), ControllerMode::Application);
        }
        rig.controller->Config().faults.clear();
        const auto second = rig.ReadFromFreshScan(m_range);
        EXPECT_TRUE(second && second->succeeded) << "a fresh read did not succeed";
        EXPECT_TRUE(rig.FlashUntouched());
        return (first->succeeded ? "succeeded, " : "failed, ") + where;
    }

    void Sweep(Effect effect, const char* name) {
        const int transfers = CleanTransfers();
        ASSERT_GT(transfers, 50);
        std::map<std::string, int> tally;
        for (int k = 1; k <= transfers; ++k) {
            SCOPED_TRACE("fault at transfer " + std::to_string(k));
            ++tally[SweepOne(effect, k)];
            if (HasFatalFailure()) return;
        }
        std::string summary = std::string(name) + ": " + std::to_string(transfers) + " positions;";
        for (const auto& [outcome, count] : tally)
            summary += " " + outcome + " " + std::to_string(count) + ";";
        std::printf("%s\n", summary.c_str());
        RecordProperty("summary", summary);
    }

    std::filesystem::path m_firmware;
    FlashRange m_range = AppAreaUpTo(kImageLength);
};

TEST_F(ReadFaultSweep, FailedTransferAtEveryPosition) {
    Sweep(Effect::Fail, "failed transfer");
}

TEST_F(ReadFaultSweep, LostAcknowledgementAtEveryPosition) {
    Sweep(Effect::LostAck, "lost acknowledgement");
}

TEST_F(ReadFaultSweep, DisconnectAtEveryPosition) {
    Sweep(Effect::Disconnect, "disconnect");
}

TEST_F(ReadFaultSweep, BuffersHangAtEveryPosition) {
    Sweep(Effect::Busy, "busy");
}

}  // namespace
}  // namespace tavelin
