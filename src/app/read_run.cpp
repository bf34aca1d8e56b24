// SPDX-License-Identifier: Apache-2.0
#include "app/read_run.h"

#include "app/bootloader_entry.h"
#include "app/workflow_constants.h"
#include "base/log_level.h"
#include "isp/isp_protocol.h"

namespace tavelin {

namespace {

// The outcome so far; every step's result is ORed in, the first failure named.
void Add(ReadOutcome& outcome, RunStep step, int result) {
    outcome.status |= result;
    if (result != isp::kOk && outcome.failedStep == RunStep::None) outcome.failedStep = step;
}

void ReadTarget(UpdateRunContext& ctx, bool fromApplication, FlashRange range,
                ReadOutcome& outcome) {
    Add(outcome, RunStep::Read, ReadOpenTarget(ctx, range, outcome.bytes));
    // The read changed nothing, so the application the controller ran before is still there.
    if (fromApplication) {
        const int exit = ctx.blCtrl.ExitBLCode();
        Add(outcome, RunStep::Exit, exit);
        if (exit != isp::kOk) ctx.reporter.AddLog(kLevelError, kTextExitFailed);
    }
    ctx.blCtrl.CloseDevice();
}

// Checked before the entry: a range no command can address must not cost the controller a
// trip to its bootloader.
bool Addressable(FlashRange range) {
    return range.Length() > 0 && range.end <= static_cast<std::uint64_t>(isp::kFlashAddressLimit);
}

ReadOutcome RunRead(UpdateRunContext& ctx, bool fromApplication, int index, FlashRange range) {
    ReadOutcome outcome;
    if (!Addressable(range)) {
        Add(outcome, RunStep::Read, isp::kRefused);
        ctx.reporter.AddLog(kLevelError, kTextReadRunFailed);
        return outcome;
    }
    const TargetEntry entry = EnterTarget(ctx, fromApplication, index);
    Add(outcome, RunStep::Entry, entry.entryStatus);
    if (entry.found)
        ReadTarget(ctx, fromApplication, range, outcome);
    else
        Add(outcome, RunStep::FindTarget, 1);
    outcome.succeeded = outcome.status == 0;
    if (outcome.succeeded) {
        ctx.reporter.AddLog(kLevelSuccess, kTextReadDone);
    } else {
        outcome.bytes.clear();
        ctx.reporter.AddLog(kLevelError, kTextReadRunFailed);
    }
    return outcome;
}

}  // namespace

int ReadOpenTarget(UpdateRunContext& ctx, FlashRange range, std::vector<std::uint8_t>& bytes) {
    ctx.reporter.AddLog(kLevelInfo, kTextDoRead);
    bytes.assign(range.Length(), 0xFF);
    const int result = ctx.blCtrl.FlashRead(range.start, bytes);
    if (result != isp::kOk) {
        bytes.clear();
        ctx.reporter.AddLog(kLevelError, kTextReadFailed);
    }
    return result;
}

ReadOutcome ReadAppDevice(UpdateRunContext& ctx, int index, FlashRange range) {
    return RunRead(ctx, true, index, range);
}

ReadOutcome ReadBLDevice(UpdateRunContext& ctx, int index, FlashRange range) {
    return RunRead(ctx, false, index, range);
}

}  // namespace tavelin
