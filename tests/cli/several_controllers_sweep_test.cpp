// SPDX-License-Identifier: Apache-2.0
// Several controllers on one bus, tried as an adversary would: one fault at every transfer
// of one controller's update, restarts faster and slower than a run waits, then an update of
// the other controller straight away, then the printed advice followed literally. No
// controller may ever receive another's image, no run may claim a success that did not
// happen, and the advice must repair the controller that failed and touch no other.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/device_scan.h"
#include "app/update_run.h"
#include "cli/controller_whereabouts.h"
#include "cli/repair_advice.h"
#include "cli/update_all.h"
#include "isp/sim_rig.h"
#include "usb/interface_classes.h"

namespace tavelin::cli {
namespace {

using sim::ControllerMode;
using sim::FaultRule;
using testing::Identity;
using testing::kTernNew;
using testing::kTernOld;
using Effect = FaultRule::Effect;

constexpr std::size_t kImageLength = 0x2100;
constexpr std::size_t kAppStart = 0x1800;
constexpr std::size_t kBlock = 0x80;
const IdentityBlock kWrenOld = Identity(0xE0, 0x01, 0x02, 0xC3, 0x12);
const IdentityBlock kWrenNew = Identity(0xE0, 0x01, 0x02, 0xC3, 0x13);

// The controller under fault (A) and the other one (B), which the user updates next; with
// `thirdWaits`, a third one (C) waits in its bootloader throughout and is never updated.
struct Pair {
    const char* name;
    IdentityBlock aBefore, aImage;
    bool bWaitsInBootloader;  // B is an "Unknown device" from the start
    IdentityBlock bBefore, bImage;
    bool thirdWaits = false;
};

const Pair kPairs[] = {
    {"two Terns", kTernOld, kTernNew, false, kTernOld, kTernNew},
    {"a Wren and a Tern", kWrenOld, kWrenNew, false, kTernOld, kTernNew},
    {"a Tern and a controller in its bootloader", kTernOld, kTernNew, true, {}, kTernNew},
    {"two Terns and a controller in its bootloader", kTernOld, kTernNew, false, kTernOld, kTernNew,
     true},
};

struct Tally {
    int runs = 0;
    int wrongFlashes = 0;
    int falseSuccesses = 0;
    int adviceFollowed = 0;
    int adviceFailed = 0;
};

// Whether any application-area block of the controller holds a block of another's image.
// (A failed data write can leave a block of the controller's own image at another address;
// verify catches that, and it is no other controller's firmware.)
bool HoldsBlocksOf(sim::SimController& c, const std::vector<std::uint8_t>& other) {
    const auto flash = c.Flash();
    for (std::size_t at = kAppStart; at + kBlock <= other.size(); at += kBlock) {
        for (std::size_t from = kAppStart; from + kBlock <= other.size(); from += kBlock) {
            if (std::equal(other.begin() + static_cast<std::ptrdiff_t>(from),
                           other.begin() + static_cast<std::ptrdiff_t>(from + kBlock),
                           flash.begin() + static_cast<std::ptrdiff_t>(at)))
                return true;
        }
    }
    return false;
}

struct Case {
    const Pair& pair;
    std::uint32_t restartMs;
    Effect effect;
    int nth;  // the faulted transfer of A's run, from 1; 0 for none
};

// How long a run waits for its controller to come back in its bootloader.
constexpr std::uint32_t kRunWaitMs = 7000;

// A's identity read by the scan before its run comes first.
constexpr int kTransfersBeforeRun = 1;

class PairRig : public testing::SimRig {
  public:
    explicit PairRig(const Case& c)
        : m_case(c),
          aImage(testing::MakeImage(kImageLength, c.pair.aImage, 0x5A)),
          bImage(testing::MakeImage(kImageLength, c.pair.bImage, 0x33)),
          aFile(testing::WriteTestFile("a.bin", aImage)),
          bFile(testing::WriteTestFile("b.bin", bImage)) {
        sim::DeviceConfig a;
        a.firmware = testing::WriteTestFile("a_old.bin",
                                            testing::MakeImage(kImageLength, c.pair.aBefore, 0x11));
        a.reenumerate_ms = c.restartMs;
        if (c.nth > 0) {
            a.faults.push_back(
                {FaultRule::Op::Any, std::nullopt, kTransfersBeforeRun + c.nth, 1, c.effect});
        }
        sim::DeviceConfig b;
        if (c.pair.bWaitsInBootloader) {
            b.mode = ControllerMode::Bootloader;
        } else {
            b.firmware = testing::WriteTestFile(
                "b_old.bin", testing::MakeImage(kImageLength, c.pair.bBefore, 0x22));
        }
        A = &bus.AddController(a);
        B = &bus.AddController(b);
        if (c.pair.thirdWaits) {
            sim::DeviceConfig waiting;
            waiting.mode = ControllerMode::Bootloader;
            C = &bus.AddController(waiting);
        }
    }

    // The third controller's flash is still blank: nothing ever went into it.
    [[nodiscard]] bool ThirdUntouched() const {
        if (C == nullptr) return true;
        const auto flash = C->Flash();
        return std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; });
    }

    AcceptedImage Accepted(const std::filesystem::path& file,
                           const std::vector<std::uint8_t>& bytes, const IdentityBlock& id) {
        return {file, static_cast<std::int32_t>(bytes.size()), id, "image", Sha256Of(bytes)};
    }

    // Updates the entry on `port` of a fresh scan; nullopt when no entry is there.
    std::optional<UpdateOutcome> UpdateOnPort(const std::string& port, const AcceptedImage& image) {
        const DeviceScan scan = ScanDevices(*appCtrl, *blCtrl);
        return UpdateAt(scan.list, scan.list.PositionOfPort(port), image);
    }

    std::optional<UpdateOutcome> UpdateAt(const DeviceList& list, int position,
                                          const AcceptedImage& image) {
        if (!list.IsValidPosition(position)) return std::nullopt;
        UpdateRunContext ctx{*appCtrl, *blCtrl, clock, debug, reporter};
        const int index = list.ItemDataAt(position);
        return list.KindAt(position) == DeviceKind::Application ? UpdateAppDevice(ctx, index, image)
                                                                : UpdateBLDevice(ctx, index, image);
    }

    void Settle() {
        clock.SleepMs(15000);
        bus.DestroyDeviceSet(bus.OpenDeviceSet(usb::AppInterfaceClass));
    }

    [[nodiscard]] bool Runs(sim::SimController& c, const std::vector<std::uint8_t>& image) {
        return c.OnBus() && c.Mode() == ControllerMode::Application &&
               testing::FlashHoldsImage(c, image);
    }

    // The user's whole story; counts what went wrong in `tally`.
    void Play(Tally& tally) {
        const std::string aPort = A->Port(), bPort = B->Port();
        const AcceptedImage a = Accepted(aFile, aImage, m_case.pair.aImage);
        const AcceptedImage b = Accepted(bFile, bImage, m_case.pair.bImage);

        const DeviceScan before = ScanDevices(*appCtrl, *blCtrl);
        const int aPosition = before.list.PositionOfPort(aPort);
        ASSERT_GE(aPosition, 0);
        const FailedController failed{aPort, *before.list.IdentityAt(aPosition), false,
                                      before.list.BootloaderCount()};
        const std::optional<UpdateOutcome> first = UpdateAt(before.list, aPosition, a);
        // Straight on to the other controller, while A may still be restarting.
        const std::optional<UpdateOutcome> second = UpdateOnPort(bPort, b);
        const bool firstOk = first && first->kind == UpdateOutcome::Kind::Succeeded;
        const bool secondOk = second && second->kind == UpdateOutcome::Kind::Succeeded;
        Settle();
        ++tally.runs;
        const int wrong = HoldsBlocksOf(*A, bImage) + HoldsBlocksOf(*B, aImage) + !ThirdUntouched();
        tally.wrongFlashes += wrong;
        if (wrong > 0) ADD_FAILURE() << "a controller holds blocks of the other one's image";
        tally.falseSuccesses += (firstOk && !Runs(*A, aImage)) + (secondOk && !Runs(*B, bImage));
        if (firstOk) return;
        FollowAdvice(failed, a, tally);
    }

  private:
    // Runs what the advice printed after A's failure says, word for word.
    void FollowAdvice(const FailedController& failed, const AcceptedImage& a, Tally& tally) {
        const std::vector<std::uint8_t> bBefore(B->Flash().begin(), B->Flash().end());
        // A slow restart is a first one (the host binding its driver); later ones are quick.
        // A controller slow at every restart could never be updated with these waits.
        A->Config().reenumerate_ms = 1500;
        DeviceScan after = ScanForPort(*appCtrl, *blCtrl, clock, failed.port);
        Repair repair = RepairAdvice(failed, after.list, aFile.string(), a.identity);
        if (repair.advice.find("is not on the bus") != std::string::npos) {
            A->PowerOn();  // "unplug it, plug it into the same socket again"
            after = ScanForPort(*appCtrl, *blCtrl, clock, failed.port);
            repair = RepairAdvice(failed, after.list, aFile.string(), a.identity);
        }
        const std::string& advice = repair.advice;
        // The command scripts are given is the one the advice tells the user to run.
        if (!repair.command.empty()) {
            EXPECT_NE(advice.find(repair.command), std::string::npos);
        }
        const std::size_t at = advice.find(" --device ");
        ASSERT_NE(at, std::string::npos) << advice;
        const std::string device = advice.substr(at + 10, advice.find(' ', at + 10) - at - 10);
        ++tally.adviceFollowed;
        const std::optional<UpdateOutcome> rerun = UpdateOnPort(device, a);
        Settle();
        const bool repaired =
            rerun && rerun->kind == UpdateOutcome::Kind::Succeeded && Runs(*A, aImage);
        const bool bUntouched =
            std::equal(bBefore.begin(), bBefore.end(), B->Flash().begin()) && ThirdUntouched();
        if (!repaired || !bUntouched) {
            ++tally.adviceFailed;
            ADD_FAILURE() << "advice did not repair the controller that failed"
                          << (bUntouched ? "" : " (it wrote to the other one)") << ": " << advice;
        }
    }

    const Case m_case;  // a copy: rigs are built from temporaries

  public:
    std::vector<std::uint8_t> aImage, bImage;
    std::filesystem::path aFile, bFile;
    sim::SimController* A = nullptr;
    sim::SimController* B = nullptr;
    sim::SimController* C = nullptr;
    std::unique_ptr<UsbISPCtrl> appCtrl = NewCtrl();
    std::unique_ptr<UsbISPCtrl> blCtrl = NewCtrl();
    NullUpdateReporter reporter;
};

// How many transfers A's own update makes, without a fault.
int CleanRunTransfers(const Pair& pair, std::uint32_t restartMs) {
    PairRig rig({pair, restartMs, Effect::Fail, 0});
    const DeviceScan scan = ScanDevices(*rig.appCtrl, *rig.blCtrl);
    const std::size_t from = rig.Transfers().size();
    const auto outcome = rig.UpdateAt(scan.list, scan.list.PositionOfPort(rig.A->Port()),
                                      rig.Accepted(rig.aFile, rig.aImage, pair.aImage));
    const auto toA = [](const usb::TransferRecord& r) {
        return r.devicePath.rfind("sim:0/", 0) == 0;
    };
    // A restart slower than the run waits fails it: the controller is not back in time.
    EXPECT_EQ(outcome && outcome->kind == UpdateOutcome::Kind::Succeeded, restartMs <= kRunWaitMs);
    return static_cast<int>(std::count_if(
        rig.Transfers().begin() + static_cast<std::ptrdiff_t>(from), rig.Transfers().end(), toA));
}

TEST(SeveralControllersSweep, NoWrongFlashNoFalseSuccessAndTheAdviceRepairsTheOneThatFailed) {
    Tally tally;
    for (const Pair& pair : kPairs) {
        for (const std::uint32_t restartMs : {1500u, 7000u, 9000u, 12000u}) {
            const int transfers = CleanRunTransfers(pair, restartMs);
            ASSERT_GT(transfers, 9);
            for (const Effect effect : {Effect::Fail, Effect::LostAck, Effect::Disconnect}) {
                for (int nth = 1; nth <= transfers; ++nth) {
                    SCOPED_TRACE(std::string(pair.name) + ", restart " + std::to_string(restartMs) +
                                 " ms, fault " + std::to_string(static_cast<int>(effect)) +
                                 " at transfer " + std::to_string(nth));
                    PairRig rig({pair, restartMs, effect, nth});
                    rig.Play(tally);
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
    std::printf(
        "several controllers: %d runs, %d wrong flashes, %d false successes, advice "
        "followed %d times, %d failed\n",
        tally.runs, tally.wrongFlashes, tally.falseSuccesses, tally.adviceFollowed,
        tally.adviceFailed);
    EXPECT_GT(tally.adviceFollowed, 0);
    EXPECT_EQ(tally.wrongFlashes, 0);
    EXPECT_EQ(tally.falseSuccesses, 0);
    EXPECT_EQ(tally.adviceFailed, 0);
}

// Whether a summary reason says what the controller really is now.
bool ReasonTellsTheTruth(const ControllerOutcome& o, sim::SimController& c,
                         const IdentityBlock& image) {
    const auto says = [&](const char* text) { return o.reason.find(text) != std::string::npos; };
    const bool inApp = c.OnBus() && c.Mode() == ControllerMode::Application;
    if (says("waits in its bootloader")) return c.OnBus() && c.Mode() == ControllerMode::Bootloader;
    if (says("still runs the firmware it had")) return inApp && c.Identity() == *o.before;
    if (says("now reports the image's version")) return inApp && c.Identity() == image;
    if (says("is not on the bus")) return !c.OnBus();
    return false;
}

TEST(SeveralControllersSweep, AllKeepGoingSaysTheTruthAboutEachController) {
    int runs = 0;
    int falseLines = 0;
    for (const Pair* pair : {&kPairs[0], &kPairs[2], &kPairs[3]}) {
        for (const std::uint32_t restartMs : {1500u, 9000u}) {
            const int transfers = CleanRunTransfers(*pair, restartMs);
            for (const Effect effect : {Effect::Fail, Effect::LostAck, Effect::Disconnect}) {
                for (int nth = 1; nth <= transfers; ++nth) {
                    SCOPED_TRACE(std::string(pair->name) + ", restart " +
                                 std::to_string(restartMs) + " ms, fault " +
                                 std::to_string(static_cast<int>(effect)) + " at transfer " +
                                 std::to_string(nth));
                    PairRig rig({*pair, restartMs, effect, nth});
                    TerminalProgressBar progress{stderr, false};
                    UpdateAllContext ctx{*rig.appCtrl, *rig.blCtrl, rig.clock,
                                         rig.debug,    progress,    ""};
                    ::testing::internal::CaptureStdout();
                    const UpdateAllResult result =
                        UpdateEach(ctx, {rig.aFile.string(), {}, true, true});
                    (void)::testing::internal::GetCapturedStdout();
                    rig.Settle();
                    ++runs;
                    for (const ControllerOutcome& o : result.outcomes) {
                        sim::SimController& c = o.port == rig.A->Port()   ? *rig.A
                                                : o.port == rig.B->Port() ? *rig.B
                                                                          : *rig.C;
                        bool truthful = true;
                        if (o.kind == ControllerOutcome::Kind::Updated)
                            truthful =
                                rig.Runs(c, rig.aImage) && (!o.after || *o.after == pair->aImage);
                        if (o.kind == ControllerOutcome::Kind::Failed)
                            truthful = ReasonTellsTheTruth(o, c, pair->aImage) &&
                                       (!o.after || (c.OnBus() && *o.after == c.Identity()));
                        if (o.kind == ControllerOutcome::Kind::Bootloader)
                            truthful = c.Mode() == ControllerMode::Bootloader;
                        if (!truthful) {
                            ++falseLines;
                            ADD_FAILURE() << o.name << " (port " << o.port << "): kind "
                                          << static_cast<int>(o.kind) << ", " << o.reason;
                        }
                    }
                    // A lost acknowledgement may fail a run that did its work: a failure may
                    // be too cautious, a success never.
                    if (result.exitCode == 0) {
                        EXPECT_TRUE(rig.Runs(*rig.A, rig.aImage) &&
                                    (pair->bWaitsInBootloader || rig.Runs(*rig.B, rig.aImage)));
                    }
                }
            }
        }
    }
    std::printf("update --all --keep-going: %d runs, %d false summary lines\n", runs, falseLines);
    EXPECT_EQ(falseLines, 0);
}

}  // namespace
}  // namespace tavelin::cli
