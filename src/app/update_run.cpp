// SPDX-License-Identifier: Apache-2.0
#include "app/update_run.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/bootloader_entry.h"
#include "app/read_run.h"
#include "app/workflow_constants.h"
#include "base/log_level.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin {

namespace {

// What differs between the run for an application-mode device and for a bootloader device.
struct Sequence {
    bool fromApplication;
    const char* loadFailureText;
};

constexpr Sequence kAppSequence{true, kTextLoadFailedApp};
constexpr Sequence kBootloaderSequence{false, kTextLoadFailedBootloader};

// The file is read again for the run; it is flashed only while it is still the image the
// selection check accepted, byte for byte, so a file swapped since then (even one of the
// same length and identity) is never written to a controller. An image beyond the 24-bit
// command addresses is refused here too, whoever accepted it: its last blocks would land on
// the bootloader.
bool LoadAcceptedImage(UsbISPCtrl& blCtrl, const AcceptedImage& image) {
    if (blCtrl.LoadBinFile(image.path) != kLoadOk) return false;
    const std::span<const std::uint8_t> loaded(blCtrl.m_pBinData.get(),
                                               static_cast<std::size_t>(blCtrl.m_nBinLength));
    return FitsFlashAddressSpace(loaded.size()) && Sha256Of(loaded) == image.digest;
}

// The run's status so far, and the first step that failed.
struct RunStatus {
    std::int32_t status = 0;
    RunStep failedStep = RunStep::None;

    void Add(RunStep step, int result) {
        status |= result;
        if (result != isp::kOk && failedStep == RunStep::None) failedStep = step;
    }
};

struct Pass {
    RunStep step;
    const char* announce;
    int (UsbISPCtrl::*run)();
    const char* failText;
};

constexpr Pass kErasePass{RunStep::Erase, kTextDoErase, &UsbISPCtrl::FlashPageErase,
                          kTextEraseFailed};
constexpr Pass kProgramPass{RunStep::Program, kTextDoProgram, &UsbISPCtrl::FlashProgram,
                            kTextProgramFailed};
constexpr Pass kVerifyPass{RunStep::Verify, kTextDoVerify, &UsbISPCtrl::FlashVerify,
                           kTextVerifyFailed};

// One flash pass: announced, ORed in, and its FAIL row follows the combined status.
bool RunPass(UpdateRunContext& ctx, RunStatus& run, const Pass& pass) {
    ctx.reporter.AddLog(kLevelInfo, pass.announce);
    const int result = (ctx.blCtrl.*pass.run)();
    run.Add(pass.step, result);
    if (run.status != 0) ctx.reporter.AddLog(kLevelError, pass.failText);
    return result == isp::kOk;
}

void FlashTarget(UpdateRunContext& ctx, RunStatus& run) {
    // Programming can only clear bits: over pages the erase did not reach it would leave a
    // mix of the old and the new image, which may still start (or name another product). So
    // nothing is programmed after a failed erase; the controller stays in its bootloader.
    bool passesOk = RunPass(ctx, run, kErasePass);
    if (passesOk) {
        passesOk = RunPass(ctx, run, kProgramPass);
        passesOk = RunPass(ctx, run, kVerifyPass) && passesOk;
    }
    // Leaving the bootloader over an application area that was not verified would start
    // half a firmware; staying there keeps the controller listed and flashable by a retry.
    if (passesOk) run.Add(RunStep::Exit, ctx.blCtrl.ExitBLCode());
    if (run.status != 0) ctx.reporter.AddLog(kLevelError, kTextExitFailed);
    ctx.blCtrl.CloseDevice();
}

// The backup before the erase. Only when it is kept does the erase start; otherwise the
// flash is untouched and the controller goes back to where it came from.
bool BackupKept(UpdateRunContext& ctx, RunStatus& run, bool fromApplication,
                const KeepBackup& keep) {
    const FlashRange range = AppAreaUpTo(static_cast<std::uint64_t>(ctx.blCtrl.m_nBinLength));
    std::vector<std::uint8_t> bytes;
    const int read = ReadOpenTarget(ctx, range, bytes);
    run.Add(RunStep::Read, read);
    const bool kept = read == isp::kOk && keep(range, bytes);
    if (read == isp::kOk && !kept) run.Add(RunStep::Backup, 1);
    if (kept) return true;
    ctx.reporter.AddLog(kLevelError, kTextBackupNotWritten);
    if (fromApplication) {
        const int exit = ctx.blCtrl.ExitBLCode();
        run.Add(RunStep::Exit, exit);
        if (exit != isp::kOk) ctx.reporter.AddLog(kLevelError, kTextExitFailed);
    }
    ctx.blCtrl.CloseDevice();
    return false;
}

void ReportEnd(UpdateRunContext& ctx, std::int32_t status, const AcceptedImage& image) {
    if (status != 0) {
        ctx.reporter.AddLog(kLevelError, kTextRunFailed);
        ctx.reporter.ShowHelp(kHelpLeadInRunFailed);
        return;
    }
    ctx.reporter.AddLog(kLevelSuccess, kTextRunDone);
    ctx.reporter.ShowSuccess(kTextSuccessBefore + image.productText + kTextSuccessAfter);
}

UpdateOutcome RunUpdate(UpdateRunContext& ctx, int index, const AcceptedImage& image,
                        const Sequence& seq, const KeepBackup& keepBackup) {
    if (!LoadAcceptedImage(ctx.blCtrl, image)) {
        ctx.reporter.AddLog(kLevelError, seq.loadFailureText);
        return {UpdateOutcome::Kind::LoadFailed, kLoadFailed, RunStep::Load};
    }
    const TargetEntry entry = EnterTarget(ctx, seq.fromApplication, index);
    RunStatus run;
    run.Add(RunStep::Entry, entry.entryStatus);
    if (entry.found) {
        if (!keepBackup || BackupKept(ctx, run, seq.fromApplication, keepBackup))
            FlashTarget(ctx, run);
    } else
        run.Add(RunStep::FindTarget, 1);
    ReportEnd(ctx, run.status, image);
    if (run.status == 0) return {UpdateOutcome::Kind::Succeeded, 0, RunStep::None};
    return {UpdateOutcome::Kind::Failed, run.status, run.failedStep};
}

}  // namespace

const char* RunStepName(RunStep step) {
    switch (step) {
        case RunStep::Load:
            return "load";
        case RunStep::Entry:
            return "entry";
        case RunStep::FindTarget:
            return "find_target";
        case RunStep::Read:
            return "read";
        case RunStep::Backup:
            return "backup";
        case RunStep::Erase:
            return "erase";
        case RunStep::Program:
            return "program";
        case RunStep::Verify:
            return "verify";
        case RunStep::Exit:
            return "exit";
        case RunStep::None:
            break;
    }
    return "none";
}

UpdateOutcome UpdateAppDevice(UpdateRunContext& ctx, int index, const AcceptedImage& image,
                              const KeepBackup& keepBackup) {
    return RunUpdate(ctx, index, image, kAppSequence, keepBackup);
}

UpdateOutcome UpdateBLDevice(UpdateRunContext& ctx, int index, const AcceptedImage& image,
                             const KeepBackup& keepBackup) {
    return RunUpdate(ctx, index, image, kBootloaderSequence, keepBackup);
}

}  // namespace tavelin
