// SPDX-License-Identifier: Apache-2.0
#include "gui/update_explanation.h"

#include <vector>

#include "app/product_text.h"
#include "capture/capture_story.h"
#include "capture/capture_transfers.h"
#include "capture/explain_report.h"
#include "capture/pcap_writer.h"
#include "gui/support_recorder.h"

namespace tavelin::gui {

using namespace capture;

namespace {

std::string Controller(const RunStory& run) {
    std::string text = run.device.empty() ? std::string("a controller") : run.device;
    if (run.identityBefore && run.identityBefore->HasValidMarker())
        text += " (" + GetProductText(*run.identityBefore) + ")";
    return text;
}

// The flash address that read back wrong, or the register of the transfer that failed.
std::string Address(const RunStory& run) {
    if (run.verdict == Verdict::Completed) return "";
    if (run.difference) return "flash " + HexText(run.difference->address, 4);
    if (run.firstFailure && run.reason == DescribeTransfer(run.firstFailure->transfer)) {
        const std::uint32_t reg = run.firstFailure->transfer.reg;
        return "register " + HexText(reg, 4) + " (" + RegisterName(reg) + ")";
    }
    return "";
}

std::string RunText(const RunStory& run) {
    std::string text =
        std::string(RunKindName(run)) + " of " + Controller(run) + ": " + VerdictName(run.verdict);
    if (run.verdict != Verdict::Completed)
        text += " at " + std::string(StepNameIn(run, run.verdictStep));
    text += ".\n";
    if (!run.reason.empty()) text += "Reason: " + run.reason + ".\n";
    const std::string address = Address(run);
    if (!address.empty()) text += "Address: " + address + ".\n";
    return text + "\nWhat to do next: " + NextStep(run, WindowWording());
}

}  // namespace

const AdviceWording& WindowWording() {
    static const AdviceWording wording{
        .replugAndUpdate =
            "Unplug the controller and plug it in again, click \"Scan Device\", choose the "
            "controller in the device list, choose the image with \"Browse\" and click \"Start "
            "Update\".",
        .bootloaderRepair =
            "The controller was left in its bootloader: click \"Scan Device\", choose \"Unknown "
            "device0\" in the device list, choose the same image with \"Browse\" and click "
            "\"Start Update\". If the device list shows the product instead, update that the "
            "same way.",
        .connectOnlyOne =
            "Connect only the controller to update, click \"Scan Device\", choose it in the "
            "device list, choose the image with \"Browse\" and click \"Start Update\".",
        .replugAfterExit =
            "Unplug the controller and plug it in again: it should start the new firmware "
            "(click \"Scan Device\" to see it). If the device list shows \"Unknown device0\", "
            "update that with the same image.",
        .restartsIntoNew =
            "the controller restarts into the new firmware (\"Scan Device\" lists it).",
        .findWhereItIs =
            "The capture ends before the update did, so it does not show where the controller "
            "is now: click \"Scan Device\". If the device list shows \"Unknown device0\", "
            "choose it, choose the same image with \"Browse\" and click \"Start Update\"; if "
            "it shows the product, update that the same way.",
        .readDone =
            "Nothing to do: the session only read the flash, and the controller restarts into "
            "the firmware it had (\"Scan Device\" lists it).",
        .readFailed =
            "Nothing was written: the session only read the flash. If \"Scan Device\" lists "
            "the controller as \"Unknown device0\", unplug it and plug it in again, and it "
            "starts the firmware it had.",
    };
    return wording;
}

bool IsExplainOffered(const SupportRecorder& support, bool updating) {
    return !updating && support.HasCapture();
}

std::string ExplainLastUpdate(const KeptTransfers& kept) {
    std::vector<usb::TransferRecord> records(kept.Start().begin(), kept.Start().end());
    records.insert(records.end(), kept.End().begin(), kept.End().end());
    const std::vector<RegisterTransfer> transfers = RegisterTransfers(UsbmonPackets(records));
    const CaptureStory story = TellStory(transfers, false);
    if (story.runs.empty())
        return "The last update sent nothing to a controller that starts an update, so there is "
               "nothing to explain.";
    return RunText(story.runs.back());
}

}  // namespace tavelin::gui
