// SPDX-License-Identifier: Apache-2.0
#include "cli/update_all.h"

#include <algorithm>
#include <cstdio>

#include "app/device_scan.h"
#include "app/product_text.h"
#include "base/log_level.h"
#include "base/path_text.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/event_printer.h"
#include "cli/image_file_advice.h"
#include "cli/interrupt_guard.h"
#include "cli/session.h"
#include "cli/update_all_summary.h"

namespace tavelin::cli {
namespace {

using Kind = ControllerOutcome::Kind;

constexpr const char* kBootloaderReason =
    "--all never takes a controller in its bootloader, nothing tells which one it is; see "
    "docs/recovery.md";
constexpr const char* kStoppedReason = "an earlier update failed; --keep-going goes on after one";
constexpr const char* kFailedReason = "it waits in its bootloader; see docs/recovery.md";
constexpr const char* kGoneReason = "no longer found by the re-scan";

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
        std::string path;
        ControllerOutcome outcome;
    };

    [[nodiscard]] DeviceScan Scan();
    [[nodiscard]] std::vector<Found> Listed(const DeviceScan& scan) const;
    void Take(Found& found, bool& stopped);
    void Update(Found& found, const AcceptedImage& image);
    [[nodiscard]] std::optional<IdentityBlock> NewlyRunning(
        const std::vector<std::string>& pathsBefore, const IdentityBlock& image);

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
        outcome.before = app.m_IdentityBlocks[i];
        found.push_back({app.m_DevicePaths[i], outcome});
    }
    for (const DeviceListEntry& entry : scan.list.Entries()) {
        if (entry.kind == DeviceKind::Application) continue;
        found.push_back(
            {"", {Kind::Bootloader, entry.text, std::nullopt, std::nullopt, kBootloaderReason}});
    }
    return found;
}

void AllUpdater::Take(Found& found, bool& stopped) {
    ControllerOutcome& outcome = found.outcome;
    if (outcome.kind == Kind::Bootloader) return;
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
    const auto at = std::find(app.m_DevicePaths.begin(), app.m_DevicePaths.end(), found.path);
    if (at == app.m_DevicePaths.end()) {
        outcome.kind = Kind::Failed;
        outcome.reason = kGoneReason;
        return;
    }
    if (!m_all.json) std::printf("Updating %s:\n", outcome.name.c_str());
    const std::vector<std::string> pathsBefore = app.m_DevicePaths;
    UpdateRunContext ctx{app, m_ctx.blCtrl, m_ctx.clock, m_ctx.debug, m_printer};
    UpdateOutcome run;
    {
        const InterruptGuard guard;
        run = UpdateAppDevice(ctx, static_cast<int>(at - app.m_DevicePaths.begin()), image);
    }
    m_ctx.progress.EndLine();
    const bool success = run.kind == UpdateOutcome::Kind::Succeeded;
    if (success) outcome.after = NewlyRunning(pathsBefore, image.identity);
    m_printer.ShowResult(
        success, run.status,
        outcome.after ? std::optional(GetProductText(*outcome.after)) : std::nullopt);
    outcome.kind = success ? Kind::Updated : Kind::Failed;
    if (!success) outcome.reason = kFailedReason;
}

// The controller restarts into its new firmware some time after its run, under a path no
// scan before the run listed.
std::optional<IdentityBlock> AllUpdater::NewlyRunning(const std::vector<std::string>& pathsBefore,
                                                      const IdentityBlock& image) {
    for (std::uint32_t waited = 0;; waited += kNowRunningPollMs) {
        UsbISPCtrl& app = m_ctx.appCtrl;
        (void)app.ScanDevice();
        for (std::size_t i = 0; i < app.m_DevicePaths.size(); ++i) {
            const bool isNew = std::find(pathsBefore.begin(), pathsBefore.end(),
                                         app.m_DevicePaths[i]) == pathsBefore.end();
            if (isNew && app.m_IdentityBlocks[i] == image) return image;
        }
        if (waited >= kNowRunningTimeoutMs) return std::nullopt;
        m_ctx.clock.SleepMs(kNowRunningPollMs);
    }
}

UpdateAllResult AllUpdater::Run() {
    const DeviceScan scan = Scan();
    if (scan.list.Count() == 0) return {CheckDeviceChoice(scan, 0, m_ctx.emptyScanHint), {}};
    std::vector<Found> found = Listed(scan);
    bool stopped = false;
    UpdateAllResult result;
    for (Found& one : found) {
        Take(one, stopped);
        result.outcomes.push_back(one.outcome);
        if (m_all.json) std::printf("%s\n", JsonLine(OutcomeJson(one.outcome)).c_str());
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
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, all.image);
    if (!session) return kExitUsage;
    UpdateAllContext ctx{session->AppCtrl(), session->BLCtrl(),   session->GetClock(),
                         session->Debug(),   session->Progress(), session->EmptyScanHint()};
    return session->Finish(UpdateEach(ctx, all).exitCode);
}

}  // namespace tavelin::cli
