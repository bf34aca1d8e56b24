// SPDX-License-Identifier: Apache-2.0
#include "cli/update_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <vector>

#include "app/backup_image.h"
#include "app/product_text.h"
#include "app/workflow_constants.h"
#include "base/log_level.h"
#include "base/path_text.h"
#include "cli/backup_file.h"
#include "cli/cli_constants.h"
#include "cli/console.h"
#include "cli/controller_whereabouts.h"
#include "cli/device_choice.h"
#include "cli/image_file_advice.h"
#include "cli/interrupt_guard.h"
#include "cli/json_line.h"
#include "cli/list_command.h"
#include "cli/repair_advice.h"
#include "isp/firmware_image.h"
#include "isp/product_table.h"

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

void ReportRefusal(const ImageCheck& check, EventPrinter& printer, const std::string& image) {
    if (check.ShowsBox()) printer.ShowBox(kCaptionWarning, check.shown);
    printer.AddLog(kLevelError, check.stored);
    const std::string advice = RefusalAdvice(check, image);
    if (!advice.empty()) PrintError(advice);
}

// The application-mode entries whose product the image's product rule accepts; none when the
// image has no readable identity (the check refuses it anyway).
std::vector<int> SameProductPositions(const DeviceList& list, const std::string& image) {
    const FileBytes file = ReadWholeFile(PathFromUtf8(image));
    const std::optional<IdentityBlock> identity =
        file.Ok() ? ImageIdentity(file.bytes) : std::nullopt;
    std::vector<int> positions;
    for (int position = 0; identity && position < list.AppCount(); ++position) {
        if (isp::IsSameFamily(list.IdentityAt(position)->ProductCode(), identity->ProductCode()))
            positions.push_back(position);
    }
    return positions;
}

// --yes confirms the update of a controller in its bootloader; said so when it confirms
// nothing, since the one meant may be a bootloader entry further down the list.
std::string NothingToConfirm(const DeviceList& list, int position) {
    std::string text = "--yes has nothing to confirm: position " + std::to_string(position) +
                       " is \"" + list.Entries()[static_cast<std::size_t>(position)].text +
                       "\", a controller running its application";
    if (list.BootloaderCount() > 0)
        text += "; \"Unknown device0\" is at position " + std::to_string(list.AppCount()) +
                " (--device " + std::to_string(list.AppCount()) + ")";
    return text + ".";
}

}  // namespace

CLI::App* UpdateCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("update", "Reflash a controller with a firmware image");
    sub->add_option("IMAGE", m_image, "Firmware image file (*.bin)")->required();
    m_deviceOption = sub->add_option("--device", m_device,
                                     "List position or port of the controller (see `list`)")
                         ->default_val("0")
                         ->check(DeviceChoiceValidator());
    CLI::Option* all =
        sub->add_flag("--all", m_all,
                      "Update every controller in application mode that the image fits, one after "
                      "another")
            ->excludes(m_deviceOption);
    sub->add_flag("--keep-going", m_keepGoing, "With --all: go on after a failed update")
        ->needs(all);
    sub->add_flag("-y,--yes", m_yes, "Confirm the update of a controller in its bootloader");
    sub->add_flag("--allow-reinstall", m_checkOptions.allowReinstall,
                  "Accept the version the controller runs (repairs an interrupted update)");
    sub->add_flag("--allow-older", m_checkOptions.allowOlder,
                  "Accept a version older than the one the controller runs");
    sub->add_flag("--json", m_json, "Report as JSON, one object per line");
    CLI::Option* backup =
        sub->add_option("--backup", m_backup,
                        "Read the range the update erases into this image file first; erase "
                        "nothing unless it is written")
            ->type_name("OUT.bin")
            ->excludes(all);
    sub->add_flag("--force", m_force, "With --backup: replace the file if it exists")
        ->needs(backup);
    return sub;
}

int UpdateCommand::Run(const GlobalOptions& options) {
    if (m_all && (m_checkOptions.allowReinstall || m_checkOptions.allowOlder)) {
        // They relax the version rule to repair one controller; over --all they would
        // reinstall or downgrade every one.
        PrintError(
            std::string(m_checkOptions.allowReinstall ? "--allow-reinstall" : "--allow-older") +
            " repairs one controller and does not go with --all: name it with --device "
            "PORT (see `tavelin-cli list`).");
        return kExitUsage;
    }
    if (m_all) return UpdateAll(options, {m_image, m_checkOptions, m_keepGoing, m_json});
    if (const std::string problem = ImagePathProblem(m_image); !problem.empty()) {
        PrintError(problem);
        return kExitUsage;
    }
    if (!m_backup.empty()) {
        const std::vector<OtherFile> others{
            {PathFromUtf8(m_image), "the firmware image"},
            {PathFromUtf8(options.scenarioFile), "the scenario file"},
            {PathFromUtf8(options.captureFile), "the capture file"}};
        const std::string problem = BackupPathProblem(PathFromUtf8(m_backup), others, m_force);
        if (!problem.empty()) {
            PrintError("cannot back up: " + problem + ".");
            return kExitUsage;
        }
    }
    int openFailure = kExitUsage;
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, openFailure, m_image);
    if (!session) return openFailure;
    EventPrinter printer(m_json, session->Progress());
    const LogRowSink toPrinter = [&](const LogRow& row) { printer.AddLog(row.level, row.text); };
    const DeviceScan scan = ScanDevices(session->AppCtrl(), session->BLCtrl(), toPrinter);
    if (scan.helpLeadIn) printer.ShowHelp(*scan.helpLeadIn);
    const int choice = CheckDeviceChoice(scan, m_device, m_deviceOption->count() > 0,
                                         session->EmptyScanHint(), m_position);
    if (choice != kExitSuccess) return session->Finish(choice);
    if (!TargetIsNamed(scan.list)) return session->Finish(kExitUsage);
    const std::optional<AcceptedImage> image = CheckAndConfirm(scan.list, printer);
    if (!image) return session->Finish(kExitRefused);
    if (m_yes && scan.list.KindAt(m_position) == DeviceKind::Application)
        PrintError(NothingToConfirm(scan.list, m_position));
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

bool UpdateCommand::TargetIsNamed(const DeviceList& list) const {
    const bool relaxed = m_checkOptions.allowReinstall || m_checkOptions.allowOlder;
    if (!relaxed || m_deviceOption->count() > 0) return true;
    const std::vector<int> candidates = SameProductPositions(list, m_image);
    if (candidates.size() < 2) return true;
    std::string text =
        std::string(m_checkOptions.allowReinstall ? "--allow-reinstall" : "--allow-older") +
        " repairs one controller, and several of this image's product are "
        "connected: name it with --device POSITION.";
    for (const int position : candidates) text += "\n  " + ListLine(list, position);
    PrintError(text);
    return false;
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
    const std::vector<std::string> pathsBefore = session.AppCtrl().m_DevicePaths;
    const FailedController chosen{
        // what the advice needs if the run fails
        list.PortAt(m_position), list.IdentityAt(m_position).value_or(IdentityBlock{}),
        list.KindAt(m_position) == DeviceKind::Bootloader, list.BootloaderCount()};
    UpdateOutcome outcome;
    if (!m_json && IsTerminal(StdStream::Err)) {
        // The restart into the bootloader takes seconds with nothing to show for it.
        std::fprintf(stderr,
                     "Updating: the controller restarts in its bootloader first; "
                     "keep it connected.\n");
    }
    {
        const InterruptGuard guard;
        const tavelin::KeepBackup keep =
            m_backup.empty() ? tavelin::KeepBackup{}
                             : [this](FlashRange range, std::span<const std::uint8_t> bytes) {
                                   return KeepBackup(range, bytes);
                               };
        outcome = list.KindAt(m_position) == DeviceKind::Application
                      ? UpdateAppDevice(ctx, index, image, keep)
                      : UpdateBLDevice(ctx, index, image, keep);
    }
    session.Progress().EndLine();
    if (outcome.kind == UpdateOutcome::Kind::LoadFailed) {
        // The run compares the file with the one checked before it sends anything.
        printer.ShowImageChanged(outcome.status);
        PrintError(
            "the image file changed after it was checked; nothing was sent to the controller");
        return kExitRefused;
    }
    const bool success = outcome.kind == UpdateOutcome::Kind::Succeeded;
    const std::optional<IdentityBlock> runs =
        success ? NowRunning(session.AppCtrl(), session.GetClock(), chosen.port, pathsBefore,
                             image.identity)
                : std::nullopt;
    RunResult result{success,
                     outcome.status,
                     outcome.failedStep,
                     runs ? std::optional(GetProductText(*runs)) : std::nullopt,
                     "",
                     ""};
    if (success) {
        printer.ShowResult(result);
        return kExitSuccess;
    }
    // Where the controller is now, found by its port: another controller of the product, or
    // one waiting in its bootloader, may be listed where it was.
    const DeviceScan after =
        ScanForPort(session.AppCtrl(), session.BLCtrl(), session.GetClock(), chosen.port);
    const Repair repair = RepairAdvice(chosen, after.list, m_image, image.identity);
    result.repairCommand = repair.command;
    result.repairAdvice = repair.advice;
    printer.ShowResult(result);
    PrintError(repair.advice);
    return kExitUpdateFailed;
}

bool UpdateCommand::KeepBackup(FlashRange range, std::span<const std::uint8_t> bytes) const {
    std::string error;
    const bool written = WriteBackupFile(PathFromUtf8(m_backup), BackupImage(range, bytes), error);
    char span[48];
    std::snprintf(span, sizeof span, "0x%X up to 0x%X", range.start, range.end);
    if (m_json) {
        char start[16];
        char end[16];
        std::snprintf(start, sizeof start, "0x%X", range.start);
        std::snprintf(end, sizeof end, "0x%X", range.end);
        nlohmann::ordered_json fields{
            {"written", written}, {"file", m_backup}, {"start", start}, {"end", end}};
        if (!written) fields["error"] = error;
        PrintJsonLine("backup", std::move(fields));
    }
    if (!written) {
        PrintError(error + "; nothing was erased.");
    } else if (!m_json) {
        std::fprintf(stderr, "Backup of the flash %s written to %s.\n", span, m_backup.c_str());
    }
    return written;
}

}  // namespace tavelin::cli
