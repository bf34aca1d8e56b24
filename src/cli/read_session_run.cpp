// SPDX-License-Identifier: Apache-2.0
#include "cli/read_session_run.h"

#include <algorithm>

#include "app/device_scan.h"
#include "cli/console.h"
#include "cli/controller_whereabouts.h"
#include "cli/device_choice.h"
#include "cli/interrupt_guard.h"
#include "cli/json_line.h"
#include "cli/read_advice.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin::cli {

ReadResult RunReadSession(Session& session, EventPrinter& printer, const ReadRequest& request) {
    ReadResult result;
    const LogRowSink toPrinter = [&](const LogRow& row) { printer.AddLog(row.level, row.text); };
    const DeviceScan scan = ScanDevices(session.AppCtrl(), session.BLCtrl(), toPrinter);
    if (scan.helpLeadIn) printer.ShowHelp(*scan.helpLeadIn);
    int position = 0;
    result.exitCode =
        CheckDeviceChoice(scan, request.device, request.named, session.EmptyScanHint(), position);
    if (result.exitCode != kExitSuccess) return result;
    result.ran = true;
    result.range = request.range;
    result.wasBootloader = scan.list.KindAt(position) == DeviceKind::Bootloader;
    result.before = scan.list.IdentityAt(position).value_or(IdentityBlock{});
    result.port = scan.list.PortAt(position);
    result.productText = scan.list.Entries()[static_cast<std::size_t>(position)].text;
    UpdateRunContext ctx{session.AppCtrl(), session.BLCtrl(), session.GetClock(), session.Debug(),
                         printer};
    const int index = scan.list.ItemDataAt(position);
    {
        const InterruptGuard guard;
        result.outcome = result.wasBootloader ? ReadBLDevice(ctx, index, request.range)
                                              : ReadAppDevice(ctx, index, request.range);
    }
    session.Progress().EndLine();
    if (result.outcome.succeeded) return result;
    result.exitCode = kExitUpdateFailed;
    const DeviceScan after =
        ScanForPort(session.AppCtrl(), session.BLCtrl(), session.GetClock(), result.port);
    result.repair = ReadRepairAdvice(result.port, after.list, request.retry);
    return result;
}

std::optional<IdentityBlock> BackupIdentity(FlashRange range,
                                            const std::vector<std::uint8_t>& bytes) {
    // The image rule: a file shorter than 0x2046 bytes is not taken as carrying one.
    if (range.start > isp::kImageIdentityOffset || !CarriesIdentityBlock(range.end) ||
        bytes.size() < range.Length())
        return std::nullopt;
    IdentityBlock block;
    const auto first = bytes.begin() + (isp::kImageIdentityOffset - range.start);
    std::copy(first, first + IdentityBlock::kSize, block.bytes.begin());
    return block;
}

int ReportFailedRead(const ReadResult& result, bool json, std::string_view type,
                     const std::string& outcomeKey, const nlohmann::ordered_json& outcomeValue) {
    if (json) {
        PrintJsonLine(type, {{outcomeKey, outcomeValue},
                             {"step", RunStepName(result.outcome.failedStep)},
                             {"status", result.outcome.status},
                             {"repair", RepairJson(result.repair.command, result.repair.advice)}});
    }
    PrintError(result.repair.advice);
    return kExitUpdateFailed;
}

}  // namespace tavelin::cli
