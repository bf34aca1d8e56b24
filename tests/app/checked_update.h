// SPDX-License-Identifier: Apache-2.0
#pragma once

// An update run whose every transfer, wait and combined status is held to the wire checker.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "app/read_run.h"
#include "app/update_run.h"
#include "isp/sim_rig.h"
#include "support/wire_checker.h"

namespace tavelin::testing {

struct CheckedRun {
    UpdateOutcome outcome;
    wire::WireStats wire;
};

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The selection a run starts from: the lists the two controllers hold now.
inline wire::UpdatePlan PlanOf(SimRig& rig, UpdateRunContext& ctx, bool fromApplication,
                               int index) {
    const std::vector<std::string>& ports =
        fromApplication ? ctx.appCtrl.m_DevicePorts : ctx.blCtrl.m_DevicePorts;
    const bool listed = index >= 0 && static_cast<std::size_t>(index) < ports.size();
    return {fromApplication,
            index,
            ctx.appCtrl.m_DevicePaths,
            ctx.blCtrl.m_DevicePaths,
            listed ? ports[static_cast<std::size_t>(index)] : std::string(),
            [&rig](const std::string& path) { return rig.PortOfPath(path); }};
}

// Runs UpdateAppDevice (fromApplication) or UpdateBLDevice on entry `index` and replays
// the transfers it made from the lists the two controllers held when it started. With
// `keepBackup`, a backup that was not kept makes the whole run a read session.
inline CheckedRun RunCheckedUpdate(SimRig& rig, UpdateRunContext& ctx, bool fromApplication,
                                   int index, const AcceptedImage& accepted,
                                   const KeepBackup& keepBackup = {}) {
    wire::UpdatePlan plan = PlanOf(rig, ctx, fromApplication, index);
    bool kept = false;
    const KeepBackup noting = [&](FlashRange range, std::span<const std::uint8_t> bytes) {
        kept = keepBackup(range, bytes);
        return kept;
    };
    const std::vector<std::uint8_t> image = FileBytes(accepted.path);
    const std::size_t from = rig.Transfers().size();
    const KeepBackup& passed = keepBackup ? noting : keepBackup;
    const UpdateOutcome outcome = fromApplication ? UpdateAppDevice(ctx, index, accepted, passed)
                                                  : UpdateBLDevice(ctx, index, accepted, passed);
    const std::span<const usb::TransferRecord> made = std::span(rig.Transfers()).subspan(from);
    wire::WireChecker checker(made);
    checker.SetImage(image);
    if (outcome.kind == UpdateOutcome::Kind::LoadFailed) {
        EXPECT_TRUE(made.empty()) << "transfers after a refused image";
        return {outcome, checker.Stats()};
    }
    plan.backup = static_cast<bool>(keepBackup);
    plan.backupKept = kept;
    if (plan.backup && !kept) {
        EXPECT_EQ(wire::ReadSessionProblem(made), "");
    }
    const wire::UpdateReplay replay = checker.Update(plan);
    EXPECT_EQ(checker.Finish(rig.clock.PeekUs()), "");
    EXPECT_EQ(outcome.status, replay.status) << "combined status";
    return {outcome, checker.Stats()};
}

// Runs ReadAppDevice (fromApplication) or ReadBLDevice on entry `index`, replays it, holds it
// to the read-session rule (no write-protection write, no erase or program command) and
// demands that the bytes it returns are the ones the controller answered.
inline ReadOutcome RunCheckedRead(SimRig& rig, UpdateRunContext& ctx, bool fromApplication,
                                  int index, FlashRange range) {
    const wire::ReadPlan plan{PlanOf(rig, ctx, fromApplication, index), range.start, range.end};
    const std::size_t from = rig.Transfers().size();
    ReadOutcome outcome =
        fromApplication ? ReadAppDevice(ctx, index, range) : ReadBLDevice(ctx, index, range);
    const std::span<const usb::TransferRecord> made = std::span(rig.Transfers()).subspan(from);
    EXPECT_EQ(wire::ReadSessionProblem(made), "");
    wire::WireChecker checker(made);
    const wire::ReadReplay replay = checker.ReadSession(plan);
    EXPECT_EQ(checker.Finish(rig.clock.PeekUs()), "");
    EXPECT_EQ(outcome.status, replay.status) << "combined status";
    EXPECT_TRUE(outcome.bytes == replay.bytes) << "the bytes read are not the ones answered";
    return outcome;
}

}  // namespace tavelin::testing
