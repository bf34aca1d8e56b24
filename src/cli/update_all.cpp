// SPDX-License-Identifier: Apache-2.0
#include "cli/update_all.h"

#include <algorithm>
#include <cstdio>

#include "app/device_scan.h"
#include "app/product_text.h"
#include "base/log_level.h"
#include "base/path_text.h"
#include "base/user_docs.h"
#include "cli/cli_constants.h"
#include "cli/controller_whereabouts.h"
#include "cli/device_choice.h"
#include "cli/event_printer.h"
#include "cli/image_file_advice.h"
#include "cli/interrupt_guard.h"
#include "cli/repair_advice.h"
#include "cli/session.h"
#include "cli/update_all_summary.h"

namespace tavelin::cli {
namespace {

using Kind = ControllerOutcome::Kind;

// The closing reference of a failed controller's reason.
std::string SeeRecovery() {
    return "; see " + std::string(ThisSystemDocs().recovery);
}

std::string BootloaderReason() {
    return "--all never takes a controller in its bootloader, nothing tells which one it is" +
           SeeRecovery();
}
constexpr const char* kStoppedReason = "an earlier update failed; --keep-going goes on after one";
constexpr const char* kNotOpenedReason =
    "it could not be opened (in use by another program?); nothing was written to it";
constexpr const char* kNotOpenedName = "A controller";

// The check's refusal as one line.
std::string RefusalLine(const ImageCheck& check) {
    std::string text = check.shown.empty() ? check.stored : check.shown;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, " ");
    return text;
}

class AllUpdater {
  public:
    AllUpdater(UpdateAllContext& ctx, const UpdateAllOptions& all)
        : m_ctx(ctx), m_all(all), m_printer(all.json, ctx.progress) {}

    UpdateAllResult Run();

  private:
    struct Found {
        std::string path;  // followed by this where its port is not known
        ControllerOutcome outcome;
    };

    [[nodiscard]] DeviceScan Scan();
    [[nodiscard]] std::vector<Found> Listed(const DeviceScan& scan) const;
    void Take(Found& found, bool& stopped);
    void Update(Found& found, const AcceptedImage& image);
    [[nodiscard]] int IndexNow(const Found& found) const;
    [[nodiscard]] std::string WhereNow(ControllerOutcome& outcome, const IdentityBlock& image);
    [[nodiscard]] std::string RunningReason(const ControllerOutcome& outcome,
                                            const IdentityBlock& now,
                                            const IdentityBlock& image) const;
    [[nodiscard]] std::string ToRepair(const std::string& port, const char* options) const;

    std::vector<std::string> m_notOpened;  // ports of the controllers the first scan could not open

    UpdateAllContext& m_ctx;
    const UpdateAllOptions& m_all;
    EventPrinter m_printer;
    bool m_scanIsFresh = true;
};

DeviceScan AllUpdater::Scan() {
    const LogRowSink toPrinter = [this](const LogRow& row) {
        m_printer.AddLog(row.level, row.text);
    };
    return ScanDevices(m_ctx.appCtrl, m_ctx.blCtrl, toPrinter);
}

std::vector<AllUpdater::Found> AllUpdater::Listed(const DeviceScan& scan) const {
    std::vector<Found> found;
    const UsbISPCtrl& app = m_ctx.appCtrl;
    for (std::size_t i = 0; i < app.m_IdentityBlocks.size(); ++i) {
        ControllerOutcome outcome;
        outcome.name = GetProductText(app.m_IdentityBlocks[i]);
        outcome.port = app.m_DevicePorts[i];
        outcome.before = app.m_IdentityBlocks[i];
        found.push_back({app.m_DevicePaths[i], outcome});
    }
    for (const std::string& port : m_notOpened) {
        found.push_back(
            {"",
             {Kind::Failed, kNotOpenedName, port, std::nullopt, std::nullopt, kNotOpenedReason}});
    }
    for (const DeviceListEntry& entry : scan.list.Entries()) {
        if (entry.kind == DeviceKind::Application) continue;
        found.push_back({"",
                         {Kind::Bootloader, entry.text, entry.port, std::nullopt, std::nullopt,
                          BootloaderReason()}});
    }
    return found;
}

// Its index in the application scan now: by port, or by path where ports are not known;
// -1 when it is not listed.
int AllUpdater::IndexNow(const Found& found) const {
    const UsbISPCtrl& app = m_ctx.appCtrl;
    const std::vector<std::string>& keys =
        found.outcome.port.empty() ? app.m_DevicePaths : app.m_DevicePorts;
    const std::string& key = found.outcome.port.empty() ? found.path : found.outcome.port;
    const auto at = std::find(keys.begin(), keys.end(), key);
    return at == keys.end() ? -1 : static_cast<int>(at - keys.begin());
}

std::string AllUpdater::ToRepair(const std::string& port, const char* options) const {
    return UpdateCommandLine(m_all.image, port, options) + SeeRecovery();
}

// The reason a failed controller gets: where it is once it is back on the bus (it may still
// be restarting when its run ends), with what repairs it.
std::string AllUpdater::RunningReason(const ControllerOutcome& outcome, const IdentityBlock& now,
                                      const IdentityBlock& image) const {
    switch (Classify(now, outcome.before, image)) {
        case FirmwareNow::TheImage:
            return "it now reports the image's version; if it misbehaves, " +
                   ToRepair(outcome.port, "--allow-reinstall");
        case FirmwareNow::WhatItHad:
            return "it still runs the firmware it had; update it again with " +
                   ToRepair(outcome.port, "");
        case FirmwareNow::Other:
            break;
    }
    return "it now runs its application and reports " + GetProductText(now) +
           "; check it with `tavelin-cli list`";
}

std::string AllUpdater::WhereNow(ControllerOutcome& outcome, const IdentityBlock& image) {
    if (outcome.port.empty())
        return "where it is now cannot be told apart from other controllers; run `tavelin-cli "
               "list`" +
               SeeRecovery();
    const DeviceScan scan = ScanForPort(m_ctx.appCtrl, m_ctx.blCtrl, m_ctx.clock, outcome.port);
    const Whereabouts where = Locate(scan.list, outcome.port);
    switch (where.state) {
        case Whereabouts::State::Bootloader:
            return "it waits in its bootloader; repair it with " + ToRepair(outcome.port, "--yes");
        case Whereabouts::State::Application:
            outcome.after = where.identity;
            return RunningReason(outcome, *where.identity, image);
        case Whereabouts::State::OffBus:
        case Whereabouts::State::Unknown:
            break;
    }
    return "it is not on the bus; unplug it, plug it into the same socket again and run "
           "`tavelin-cli list`" +
           SeeRecovery();
}

void AllUpdater::Take(Found& found, bool& stopped) {
    ControllerOutcome& outcome = found.outcome;
    if (outcome.kind != Kind::NotAttempted) return;  // in its bootloader, or not opened
    const ImageCheck check = CheckImageFile(DeviceKind::Application, *outcome.before,
                                            PathFromUtf8(m_all.image), m_all.check);
    if (check.verdict != ImageCheck::Verdict::Accepted) {
        outcome.kind = Kind::Skipped;
        outcome.reason = RefusalLine(check);
        return;
    }
    if (stopped) {
        outcome.reason = kStoppedReason;
        return;
    }
    if (!check.notice.empty()) m_printer.AddLog(kLevelInfo, check.notice);
    Update(found, *check.Accepted());
    stopped = outcome.kind == Kind::Failed && !m_all.keepGoing;
}

void AllUpdater::Update(Found& found, const AcceptedImage& image) {
    ControllerOutcome& outcome = found.outcome;
    if (!m_scanIsFresh) (void)Scan();
    m_scanIsFresh = false;
    UsbISPCtrl& app = m_ctx.appCtrl;
    const int index = IndexNow(found);
    if (index < 0) {
        outcome.kind = Kind::Failed;
        outcome.reason =
            "it was not found by the scan before its update, and nothing was "
            "written to it; " +
            WhereNow(outcome, image.identity);
        return;
    }
    if (!m_all.json) std::printf("Updating %s:\n", outcome.name.c_str());
    const std::vector<std::string> pathsBefore = app.m_DevicePaths;
    UpdateRunContext ctx{app, m_ctx.blCtrl, m_ctx.clock, m_ctx.debug, m_printer};
    UpdateOutcome run;
    {
        const InterruptGuard guard;
        run = UpdateAppDevice(ctx, index, image);
    }
    m_ctx.progress.EndLine();
    const bool success = run.kind == UpdateOutcome::Kind::Succeeded;
    if (success)
        outcome.after = NowRunning(app, m_ctx.clock, outcome.port, pathsBefore, image.identity);
    outcome.kind = success ? Kind::Updated : Kind::Failed;
    if (!success) outcome.reason = WhereNow(outcome, image.identity);
    m_printer.ShowResult(
        {success, run.status, run.failedStep,
         outcome.after ? std::optional(GetProductText(*outcome.after)) : std::nullopt, "",
         outcome.reason});
}

UpdateAllResult AllUpdater::Run() {
    m_ctx.appCtrl.m_onNotOpened = [this](const std::string& port) {
        if (std::find(m_notOpened.begin(), m_notOpened.end(), port) == m_notOpened.end())
            m_notOpened.push_back(port);
    };
    const DeviceScan scan = Scan();
    m_ctx.appCtrl.m_onNotOpened = nullptr;
    int position = 0;
    if (scan.list.Count() == 0 && m_notOpened.empty())
        return {CheckDeviceChoice(scan, "0", false, m_ctx.emptyScanHint, position), {}};
    std::vector<Found> found = Listed(scan);
    bool stopped = false;
    UpdateAllResult result;
    for (Found& one : found) {
        Take(one, stopped);
        result.outcomes.push_back(one.outcome);
        if (m_all.json) PrintJsonLine("controller", OutcomeJson(one.outcome));
    }
    PrintSummary(result.outcomes, m_all.json);
    result.exitCode = SummaryExitCode(result.outcomes);
    return result;
}

}  // namespace

UpdateAllResult UpdateEach(UpdateAllContext& ctx, const UpdateAllOptions& all) {
    AllUpdater updater(ctx, all);
    return updater.Run();
}

int UpdateAll(const GlobalOptions& options, const UpdateAllOptions& all) {
    if (const std::string problem = ImagePathProblem(all.image); !problem.empty()) {
        PrintError(problem);
        return kExitUsage;
    }
    int openFailure = kExitUsage;
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, openFailure, all.image);
    if (!session) return openFailure;
    UpdateAllContext ctx{session->AppCtrl(), session->BLCtrl(),   session->GetClock(),
                         session->Debug(),   session->Progress(), session->EmptyScanHint()};
    return session->Finish(UpdateEach(ctx, all).exitCode);
}

}  // namespace tavelin::cli
