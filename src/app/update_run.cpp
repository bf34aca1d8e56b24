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

// The port of the controller the run sends to its bootloader; "" when not known.
std::string PortOf(const UsbISPCtrl& ctrl, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ctrl.m_DevicePorts.size()) return "";
    return ctrl.m_DevicePorts[static_cast<std::size_t>(index)];
}

// Whom the run sent to its bootloader, as far as the rescan can tell them apart.
struct SentController {
    std::string port;                        // "" when the platform cannot tell
    std::vector<std::string> waitingBefore;  // bootloader paths listed before the entry
};

// The mark only says that some run sent the device to its bootloader: every controller that
// went there carries it. A marked device on another port, or one that was already waiting,
// is another controller, and this image must not go into it.
int ConfirmTarget(UsbISPCtrl& blCtrl, int i, const SentController& sent) {
    const int result = blCtrl.ConfirmTargetDevice();
    if (result != isp::kOk) return result;
    const auto at = static_cast<std::size_t>(i);
    const std::string& path = blCtrl.m_DevicePaths[at];
    const std::string& port = blCtrl.m_DevicePorts[at];
    const bool waiting = std::find(sent.waitingBefore.begin(), sent.waitingBefore.end(), path) !=
                         sent.waitingBefore.end();
    const bool elsewhere = !sent.port.empty() && !port.empty() && port != sent.port;
    return waiting || elsewhere ? isp::kRefused : isp::kOk;
}

bool PortsKnown(const UsbISPCtrl& blCtrl, int i, const SentController& sent) {
    return !sent.port.empty() && !blCtrl.m_DevicePorts[static_cast<std::size_t>(i)].empty();
}

// How many of the rescanned devices after `first` confirm as well. Only asked when the
// ports cannot tell them apart; each is opened and closed again.
int OtherConfirming(UpdateRunContext& ctx, int first, int count, const SentController& sent) {
    int others = 0;
    for (int j = first + 1; j < count; ++j) {
        OpenEntry(ctx.blCtrl, j);
        if (ConfirmTarget(ctx.blCtrl, j, sent) == isp::kOk) ++others;
        ctx.blCtrl.CloseDevice();
    }
    return others;
}

// A device that confirmed without a port to prove it is taken only when it is the one
// device that confirms; it is opened and confirmed once more, so that its connection is the
// one the flash passes use. Returns whether it is the target.
bool SoleConfirming(UpdateRunContext& ctx, int i, int count, const SentController& sent) {
    ctx.blCtrl.CloseDevice();
    const int others = OtherConfirming(ctx, i, count, sent);
    if (others > 0) {
        char text[320];
        std::snprintf(text, sizeof text, kFormatSeveralTargets, others + 1);
        ctx.reporter.AddLog(kLevelError, text);
        return false;
    }
    OpenEntry(ctx.blCtrl, i);
    if (ConfirmTarget(ctx.blCtrl, i, sent) == isp::kOk) return true;
    ctx.blCtrl.CloseDevice();
    return false;
}

enum class Search { Found, NotFound, Ambiguous };

Search SearchTarget(UpdateRunContext& ctx, const Sequence& seq, const SentController& sent,
                    int count, int& i) {
    for (i = 0; i < count; ++i) {
        OpenEntry(ctx.blCtrl, i);
        const int result = ConfirmTarget(ctx.blCtrl, i, sent);
        if (result == isp::kOk) {
            if (count == 1 || PortsKnown(ctx.blCtrl, i, sent)) return Search::Found;
            return SoleConfirming(ctx, i, count, sent) ? Search::Found : Search::Ambiguous;
        }
        if (seq.fromApplication)
            ctx.reporter.AddLog(kLevelError, Formatted(kFormatConfirmTargetFailed, i, result));
        ctx.blCtrl.CloseDevice();
    }
    return Search::NotFound;
}

// Rescans and opens bootloader devices until the target confirms; on success its connection
// stays open on blCtrl.
bool FindTarget(UpdateRunContext& ctx, const Sequence& seq, const SentController& sent) {
    const int count = ctx.blCtrl.ReScanBLDevice();
    int i = 0;
    const Search search = SearchTarget(ctx, seq, sent, count, i);
    if (search == Search::Found) return true;
    if (search == Search::Ambiguous) return false;
    if (seq.fromApplication)
        ctx.reporter.AddLog(kLevelError, Formatted(kFormatNoTargetFound, i, count));
    else
        ctx.reporter.AddLog(kLevelError, kTextNoTargetFound);
    return false;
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
        return {UpdateOutcome::Kind::LoadFailed, kLoadFailed, RunStep::Load};
    }
    UsbISPCtrl& opener = seq.fromApplication ? ctx.appCtrl : ctx.blCtrl;
    const SentController sent{PortOf(opener, index), WaitingBefore(ctx.blCtrl, seq, index)};
    OpenEntry(opener, index);
    RunStatus run;
    run.Add(RunStep::Entry, opener.EnterBLCode());
    opener.CloseDevice();
    WaitForBootloader(ctx, seq);
    if (FindTarget(ctx, seq, sent))
        FlashTarget(ctx, run);
    else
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

UpdateOutcome UpdateAppDevice(UpdateRunContext& ctx, int index, const AcceptedImage& image) {
    return RunUpdate(ctx, index, image, kAppSequence);
}

UpdateOutcome UpdateBLDevice(UpdateRunContext& ctx, int index, const AcceptedImage& image) {
    return RunUpdate(ctx, index, image, kBootloaderSequence);
}

}  // namespace tavelin
