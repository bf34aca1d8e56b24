// SPDX-License-Identifier: Apache-2.0
#include "cli/check_command.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/device_scan.h"
#include "app/image_check.h"
#include "base/log_lines.h"
#include "base/path_text.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/image_file_advice.h"
#include "cli/json_line.h"
#include "cli/session.h"

namespace tavelin::cli {
namespace {

const char* VerdictName(ImageCheck::Verdict verdict) {
    switch (verdict) {
        case ImageCheck::Verdict::Accepted:
            return "accepted";
        case ImageCheck::Verdict::NeedsConfirmation:
            return "needs_confirmation";
        case ImageCheck::Verdict::Refused:
            break;
    }
    return "refused";
}

// The box the dialog would show: the warning, or the confirmation for a bootloader device.
const std::string& ShownText(const ImageCheck& check) {
    return check.verdict == ImageCheck::Verdict::NeedsConfirmation ? check.confirmText
                                                                   : check.shown;
}

void PrintJson(const ImageCheck& check) {
    nlohmann::ordered_json out{{"verdict", VerdictName(check.verdict)},
                               {"reason", CheckReasonName(check.reason)},
                               {"product", TextOrNull(check.image.productText)},
                               {"shown", TextOrNull(ShownText(check))},
                               {"logged", TextOrNull(check.stored)}};
    if (check.verdict == ImageCheck::Verdict::NeedsConfirmation) {
        out["logged_if_cancelled"] = check.cancelledText;
    }
    PrintJsonLine("check", std::move(out));
}

void PrintText(const ImageCheck& check) {
    std::printf("Verdict: %s\n", VerdictName(check.verdict));
    std::printf("Reason:  %s\n", CheckReasonName(check.reason));
    if (!check.image.productText.empty())
        std::printf("Product: %s\n", check.image.productText.c_str());
    const std::string& shown = ShownText(check);
    if (!shown.empty()) std::printf("Box:\n%s\n", shown.c_str());
    if (!check.stored.empty() && !SameRowsButBlanks(check.stored, shown))
        std::printf("Log:\n%s\n", check.stored.c_str());
}

}  // namespace

CLI::App* CheckCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("check", "Check an image against a controller");
    sub->add_option("IMAGE", m_image, "Firmware image file (*.bin)")->required();
    sub->add_option("--device", m_device, "List position or port of the controller (see `list`)")
        ->default_val("0")
        ->check(DeviceChoiceValidator());
    sub->add_flag("--json", m_json, "Print as JSON");
    return sub;
}

int CheckCommand::Run(const GlobalOptions& options) {
    if (const std::string problem = ImagePathProblem(m_image); !problem.empty()) {
        PrintError(problem);
        return kExitUsage;
    }
    int openFailure = kExitUsage;
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, openFailure, m_image);
    if (!session) return openFailure;
    const DeviceScan scan = ScanDevices(session->AppCtrl(), session->BLCtrl());
    const int choice =
        CheckDeviceChoice(scan, m_device, true, session->EmptyScanHint(), m_position);
    if (choice != kExitSuccess) return session->Finish(choice);
    const ImageCheck check = CheckImageFile(
        scan.list.KindAt(m_position), scan.list.IdentityAt(m_position).value_or(IdentityBlock{}),
        PathFromUtf8(m_image));
    if (m_json) {
        PrintJson(check);
    } else {
        PrintText(check);
    }
    return session->Finish(check.verdict == ImageCheck::Verdict::Refused ? kExitRefused
                                                                         : kExitSuccess);
}

}  // namespace tavelin::cli
