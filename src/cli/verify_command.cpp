// SPDX-License-Identifier: Apache-2.0
#include "cli/verify_command.h"

#include <cstdio>
#include <span>

#include "app/backup_image.h"
#include "base/path_text.h"
#include "cli/device_choice.h"
#include "cli/image_file_advice.h"
#include "cli/json_line.h"
#include "cli/read_session_run.h"
#include "cli/shell_word.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin::cli {
namespace {

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

void Report(bool json, const std::optional<FlashDifference>& difference) {
    if (json) {
        nlohmann::ordered_json fields{{"matches", !difference}};
        if (difference) {
            fields["address"] = Hex(difference->address, 4);
            fields["expected"] = Hex(difference->expected, 2);
            fields["read"] = Hex(difference->read, 2);
        }
        PrintJsonLine("verify", std::move(fields));
        return;
    }
    if (!difference) {
        std::printf("matches\n");
        return;
    }
    std::printf("differs at %s: expected %s, read %s\n", Hex(difference->address, 4).c_str(),
                Hex(difference->expected, 2).c_str(), Hex(difference->read, 2).c_str());
}

}  // namespace

CLI::App* VerifyCommand::Register(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("verify", "Compare a controller's flash with an image, writing nothing");
    sub->add_option("IMAGE", m_image, "Firmware image file (*.bin)")->required();
    m_deviceOption = sub->add_option("--device", m_device,
                                     "List position or port of the controller (see `list`)")
                         ->default_val("0")
                         ->check(DeviceChoiceValidator());
    sub->add_flag("--json", m_json, "Report as JSON, one object per line");
    return sub;
}

int VerifyCommand::Run(const GlobalOptions& options) {
    if (const std::string problem = ImagePathProblem(m_image); !problem.empty()) {
        PrintError(problem);
        return kExitUsage;
    }
    const FileBytes image = ReadWholeFile(PathFromUtf8(m_image));
    if (!image.Ok()) {
        PrintError("cannot read the image " + m_image + ".");
        return kExitUsage;
    }
    const FlashRange range = AppAreaUpTo(image.bytes.size());
    if (range.Length() == 0 || !FitsFlashAddressSpace(image.bytes.size())) {
        PrintError(m_image +
                   " has no application area a controller can hold (it must end "
                   "above 0x1800 and at most at 0x1000000).");
        return kExitUsage;
    }
    int openFailure = kExitUsage;
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, openFailure, m_image);
    if (!session) return openFailure;
    EventPrinter printer(m_json, session->Progress());
    const ReadRequest request{m_device, m_deviceOption->count() > 0, range,
                              "tavelin-cli verify " + ShellWord(m_image)};
    const ReadResult result = RunReadSession(*session, printer, request);
    if (!result.ran) return session->Finish(result.exitCode);
    if (!result.outcome.succeeded)
        return session->Finish(ReportFailedRead(result, m_json, "verify", "matches", nullptr));
    const std::span<const std::uint8_t> expected =
        std::span(image.bytes).subspan(static_cast<std::size_t>(isp::kAppAreaStart));
    const std::optional<FlashDifference> difference =
        FirstDifference(range.start, expected, result.outcome.bytes);
    Report(m_json, difference);
    return session->Finish(difference ? kExitUpdateFailed : kExitSuccess);
}

}  // namespace tavelin::cli
