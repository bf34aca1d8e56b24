// SPDX-License-Identifier: Apache-2.0
#include "app/bootloader_entry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/workflow_constants.h"
#include "base/log_level.h"
#include "isp/isp_protocol.h"

namespace tavelin {

namespace {

constexpr std::uint32_t kAppEntryWaitMs = 7000;
constexpr std::uint32_t kBootloaderEntryWaitMs = 1000;

void OpenEntry(UsbISPCtrl& ctrl, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < ctrl.m_DevicePaths.size())
        ctrl.OpenDevice(ctrl.m_DevicePaths[static_cast<std::size_t>(index)]);
}

void WaitForBootloader(UpdateRunContext& ctx, bool fromApplication) {
    if (!fromApplication) {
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
std::vector<std::string> WaitingBefore(const UsbISPCtrl& blCtrl, bool fromApplication, int index) {
    std::vector<std::string> paths = blCtrl.m_DevicePaths;
    if (!fromApplication && index >= 0 && static_cast<std::size_t>(index) < paths.size())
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

Search SearchTarget(UpdateRunContext& ctx, bool fromApplication, const SentController& sent,
                    int count, int& i) {
    for (i = 0; i < count; ++i) {
        OpenEntry(ctx.blCtrl, i);
        const int result = ConfirmTarget(ctx.blCtrl, i, sent);
        if (result == isp::kOk) {
            if (count == 1 || PortsKnown(ctx.blCtrl, i, sent)) return Search::Found;
            return SoleConfirming(ctx, i, count, sent) ? Search::Found : Search::Ambiguous;
        }
        if (fromApplication)
            ctx.reporter.AddLog(kLevelError, Formatted(kFormatConfirmTargetFailed, i, result));
        ctx.blCtrl.CloseDevice();
    }
    return Search::NotFound;
}

// Rescans and opens bootloader devices until the target confirms; on success its connection
// stays open on blCtrl.
bool FindTarget(UpdateRunContext& ctx, bool fromApplication, const SentController& sent) {
    const int count = ctx.blCtrl.ReScanBLDevice();
    int i = 0;
    const Search search = SearchTarget(ctx, fromApplication, sent, count, i);
    if (search == Search::Found) return true;
    if (search == Search::Ambiguous) return false;
    if (fromApplication)
        ctx.reporter.AddLog(kLevelError, Formatted(kFormatNoTargetFound, i, count));
    else
        ctx.reporter.AddLog(kLevelError, kTextNoTargetFound);
    return false;
}

}  // namespace

TargetEntry EnterTarget(UpdateRunContext& ctx, bool fromApplication, int index) {
    UsbISPCtrl& opener = fromApplication ? ctx.appCtrl : ctx.blCtrl;
    const SentController sent{PortOf(opener, index),
                              WaitingBefore(ctx.blCtrl, fromApplication, index)};
    OpenEntry(opener, index);
    TargetEntry entry;
    entry.entryStatus = opener.EnterBLCode();
    opener.CloseDevice();
    WaitForBootloader(ctx, fromApplication);
    entry.found = FindTarget(ctx, fromApplication, sent);
    return entry;
}

}  // namespace tavelin
