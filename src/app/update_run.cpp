// SPDX-License-Identifier: Apache-2.0
#include "app/update_run.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/workflow_constants.h"
#include "base/log_level.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin {

namespace {

constexpr std::uint32_t kAppEntryWaitMs = 7000;
constexpr std::uint32_t kBootloaderEntryWaitMs = 1000;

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

void OpenEntry(UsbISPCtrl& ctrl, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < ctrl.m_DevicePaths.size())
        ctrl.OpenDevice(ctrl.m_DevicePaths[static_cast<std::size_t>(index)]);
}

void WaitForBootloader(UpdateRunContext& ctx, const Sequence& seq) {
    if (!seq.fromApplication) {
        ctx.clock.SleepMs(kBootloaderEntryWaitMs);
        return;
    }
    ctx.debug.Write("[ORV] RDY to sleep 7s");
    ctx.clock.SleepMs(kAppEntryWaitMs);
    ctx.debug.Write("[ORV] Sleep 7s Done");
}

std::string Formatted(const char* format, int first, int second) {
    char text[96];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

// The bootloader devices the last scan listed, other than the selected one: they were
// waiting in their bootloader before this run sent its device there.
std::vector<std::string> WaitingBefore(const UsbISPCtrl& blCtrl, const Sequence& seq, int index) {
    std::vector<std::string> paths = blCtrl.m_DevicePaths;
    if (!seq.fromApplication && index >= 0 && static_cast<std::size_t>(index) < paths.size())
        paths.erase(paths.begin() + index);
    return paths;
}

// A device that was already waiting may still carry the target mark of an earlier run that
// failed; taking it for the target would flash this image into the wrong controller.
int ConfirmTarget(UsbISPCtrl& blCtrl, int i, const std::vector<std::string>& waitingBefore) {
    const int result = blCtrl.ConfirmTargetDevice();
    const std::string& path = blCtrl.m_DevicePaths[static_cast<std::size_t>(i)];
    if (result == isp::kOk &&
        std::find(waitingBefore.begin(), waitingBefore.end(), path) != waitingBefore.end())
        return isp::kRefused;
    return result;
}

// Rescans and opens bootloader devices until one confirms; on success its connection stays
// open on blCtrl.
bool FindTarget(UpdateRunContext& ctx, const Sequence& seq,
                const std::vector<std::string>& waitingBefore) {
    const int count = ctx.blCtrl.ReScanBLDevice();
    int i = 0;
    for (; i < count; ++i) {
        OpenEntry(ctx.blCtrl, i);
        const int result = ConfirmTarget(ctx.blCtrl, i, waitingBefore);
        if (result == isp::kOk) return true;
        if (seq.fromApplication)
            ctx.reporter.AddLog(kLevelError, Formatted(kFormatConfirmTargetFailed, i, result));
        ctx.blCtrl.CloseDevice();
    }
    if (seq.fromApplication)
        ctx.reporter.AddLog(kLevelError, Formatted(kFormatNoTargetFound, i, count));
    else
        ctx.reporter.AddLog(kLevelError, kTextNoTargetFound);
    return false;
}

// One flash pass: announced, ORed in, and its FAIL row follows the combined status.
bool RunPass(UpdateRunContext& ctx, std::int32_t& status, const char* announce,
             int (UsbISPCtrl::*pass)(), const char* failText) {
    ctx.reporter.AddLog(kLevelInfo, announce);
    const int result = (ctx.blCtrl.*pass)();
    status |= result;
    if (status != 0) ctx.reporter.AddLog(kLevelError, failText);
    return result == isp::kOk;
}

void FlashTarget(UpdateRunContext& ctx, std::int32_t& status) {
    // Programming can only clear bits: over pages the erase did not reach it would leave a
    // mix of the old and the new image, which may still start (or name another product). So
    // nothing is programmed after a failed erase; the controller stays in its bootloader.
    bool passesOk =
        RunPass(ctx, status, kTextDoErase, &UsbISPCtrl::FlashPageErase, kTextEraseFailed);
    if (passesOk) {
        passesOk =
            RunPass(ctx, status, kTextDoProgram, &UsbISPCtrl::FlashProgram, kTextProgramFailed);
        passesOk =
            RunPass(ctx, status, kTextDoVerify, &UsbISPCtrl::FlashVerify, kTextVerifyFailed) &&
            passesOk;
    }
    // Leaving the bootloader over an application area that was not verified would start
    // half a firmware; staying there keeps the controller listed and flashable by a retry.
    if (passesOk) status |= ctx.blCtrl.ExitBLCode();
    if (status != 0) ctx.reporter.AddLog(kLevelError, kTextExitFailed);
    ctx.blCtrl.CloseDevice();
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
                        const Sequence& seq) {
    if (!LoadAcceptedImage(ctx.blCtrl, image)) {
        ctx.reporter.AddLog(kLevelError, seq.loadFailureText);
        return {UpdateOutcome::Kind::LoadFailed, kLoadFailed};
    }
    const std::vector<std::string> waitingBefore = WaitingBefore(ctx.blCtrl, seq, index);
    UsbISPCtrl& opener = seq.fromApplication ? ctx.appCtrl : ctx.blCtrl;
    OpenEntry(opener, index);
    std::int32_t status = opener.EnterBLCode();
    opener.CloseDevice();
    WaitForBootloader(ctx, seq);
    if (FindTarget(ctx, seq, waitingBefore))
        FlashTarget(ctx, status);
    else
        status |= 1;
    ReportEnd(ctx, status, image);
    return {status == 0 ? UpdateOutcome::Kind::Succeeded : UpdateOutcome::Kind::Failed, status};
}

}  // namespace

UpdateOutcome UpdateAppDevice(UpdateRunContext& ctx, int index, const AcceptedImage& image) {
    return RunUpdate(ctx, index, image, kAppSequence);
}

UpdateOutcome UpdateBLDevice(UpdateRunContext& ctx, int index, const AcceptedImage& image) {
    return RunUpdate(ctx, index, image, kBootloaderSequence);
}

}  // namespace tavelin
