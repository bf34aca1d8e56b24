// SPDX-License-Identifier: Apache-2.0
#include "cli/update_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "app/product_text.h"
#include "app/workflow_constants.h"
#include "base/log_level.h"
#include "base/path_text.h"
#include "cli/cli_constants.h"
#include "cli/console.h"
#include "cli/device_choice.h"
#include "cli/image_file_advice.h"
#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

// A y/N question on the terminal; anything but yes, and no terminal at all, is a no.
bool AskOnTerminal(const std::string& text) {
    if (!IsTerminal(StdStream::In)) return false;
    std::fprintf(stderr, "%s\nUpdate? [y/N] ", text.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    // std::tolower on a negative char (any non-ASCII byte) is undefined.
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

// The controller restarts into its new firmware some time after the run; wait for it to
// show up with the image's identity block, and name it.
std::optional<std::string> FindNowRunning(Session& session, const IdentityBlock& identity) {
    for (std::uint32_t waited = 0;; waited += kNowRunningPollMs) {
        UsbISPCtrl& app = session.AppCtrl();
        if (app.ScanDevice() > 0 &&
            std::find(app.m_IdentityBlocks.begin(), app.m_IdentityBlocks.end(), identity) !=
                app.m_IdentityBlocks.end()) {
            return GetProductText(identity);
        }
        if (waited >= kNowRunningTimeoutMs) return std::nullopt;
        session.GetClock().SleepMs(kNowRunningPollMs);
    }
}

void ReportRefusal(const ImageCheck& check, EventPrinter& printer, const std::string& image) {
    if (check.ShowsBox()) printer.ShowBox(kCaptionWarning, check.shown);
    printer.AddLog(kLevelError, check.stored);
    const std::string advice = RefusalAdvice(check, image);
    if (!advice.empty()) PrintError(advice);
}

}  // namespace

CLI::App* UpdateCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("update", "Reflash a controller with a firmware image");
    sub->add_option("IMAGE", m_image, "Firmware image file (*.bin)")->required();
    CLI::Option* device =
        sub->add_option("--device", m_position, "Position in the device list (see `list`)")
            ->default_val(0)
            ->check(DevicePositionValidator());
    CLI::Option* all =
        sub->add_flag("--all", m_all,
                      "Update every controller in application mode that the image fits, one after "
                      "another")
            ->excludes(device);
    sub->add_flag("--keep-going", m_keepGoing, "With --all: go on after a failed update")
        ->needs(all);
    sub->add_flag("-y,--yes", m_yes, "Confirm the update of a controller in its bootloader");
    sub->add_flag("--allow-reinstall", m_checkOptions.allowReinstall,
                  "Accept the version the controller runs (repairs an interrupted update)");
    sub->add_flag("--allow-older", m_checkOptions.allowOlder,
                  "Accept a version older than the one the controller runs");
    sub->add_flag("--json", m_json, "Report as JSON, one object per line");
    return sub;
}

int UpdateCommand::Run(const GlobalOptions& options) {
    if (m_all) return UpdateAll(options, {m_image, m_checkOptions, m_keepGoing, m_json});
    if (const std::string problem = ImagePathProblem(m_image); !problem.empty()) {
        PrintError(problem);
        return kExitUsage;
    }
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, m_image);
    if (!session) return kExitUsage;
    EventPrinter printer(m_json, session->Progress());
    const LogRowSink toPrinter = [&](const LogRow& row) { printer.AddLog(row.level, row.text); };
    const DeviceScan scan = ScanDevices(session->AppCtrl(), session->BLCtrl(), toPrinter);
    if (scan.helpLeadIn) printer.ShowHelp(*scan.helpLeadIn);
    const int choice = CheckDeviceChoice(scan, m_position, session->EmptyScanHint());
    if (choice != kExitSuccess) return session->Finish(choice);
    const std::optional<AcceptedImage> image = CheckAndConfirm(scan.list, printer);
    if (!image) return session->Finish(kExitRefused);
    return session->Finish(RunUpdate(*session, scan.list, printer, *image));
}

std::optional<AcceptedImage> UpdateCommand::CheckAndConfirm(const DeviceList& list,
                                                            EventPrinter& printer) {
    ImageCheck check = CheckImageFile(list.KindAt(m_position),
                                      list.IdentityAt(m_position).value_or(IdentityBlock{}),
                                      PathFromUtf8(m_image), m_checkOptions);
    if (check.verdict == ImageCheck::Verdict::NeedsConfirmation) {
        const bool confirmed = Confirm(check);
        printer.ShowConfirmation(check.confirmText, confirmed);
        check = ResolveConfirmation(std::move(check), confirmed);
    }
    if (check.verdict != ImageCheck::Verdict::Accepted) {
        ReportRefusal(check, printer, m_image);
        return std::nullopt;
    }
    if (!check.notice.empty()) printer.AddLog(kLevelInfo, check.notice);
    return check.Accepted();
}

bool UpdateCommand::Confirm(const ImageCheck& check) {
    if (m_yes) return true;
    const bool confirmed = AskOnTerminal(check.confirmText);
    if (!confirmed && !IsTerminal(StdStream::In)) {
        PrintError("updating a controller in its bootloader needs a confirmation: add --yes.");
    }
    return confirmed;
}

int UpdateCommand::RunUpdate(Session& session, const DeviceList& list, EventPrinter& printer,
                             const AcceptedImage& image) {
    UpdateRunContext ctx{session.AppCtrl(), session.BLCtrl(), session.GetClock(), session.Debug(),
                         printer};
    const int index = list.ItemDataAt(m_position);
    UpdateOutcome outcome;
    if (!m_json && IsTerminal(StdStream::Err)) {
        // The restart into the bootloader takes seconds with nothing to show for it.
        std::fprintf(stderr,
                     "Updating: the controller restarts in its bootloader first; "
                     "keep it connected.\n");
    }
    {
        const InterruptGuard guard;
        outcome = list.KindAt(m_position) == DeviceKind::Application
                      ? UpdateAppDevice(ctx, index, image)
                      : UpdateBLDevice(ctx, index, image);
    }
    session.Progress().EndLine();
    const bool success = outcome.kind == UpdateOutcome::Kind::Succeeded;
    const std::optional<std::string> nowRunning =
        success ? FindNowRunning(session, image.identity) : std::nullopt;
    printer.ShowResult(success, outcome.status, nowRunning);
    if (success) return kExitSuccess;
    PrintError(
        "the update failed. If the controller now waits in its bootloader, `tavelin-cli "
        "list` shows it as \"Unknown device0\": update that entry with the same image. If it "
        "starts and reports the new version, update it again with --allow-reinstall "
        "(docs/recovery.md).");
    return kExitUpdateFailed;
}

}  // namespace tavelin::cli
