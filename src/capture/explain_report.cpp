// SPDX-License-Identifier: Apache-2.0
#include "capture/explain_report.h"

#include <cstdio>

#include "app/product_text.h"
#include "app/workflow_constants.h"
#include "isp/isp_protocol.h"

namespace tavelin::capture {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kEntryWrites = isp::kEnterSequence.size();
constexpr std::size_t kExitWrites = isp::kExitSequence.size();
constexpr double kUsPerSecond = 1e6;
constexpr std::uint64_t kUsPerMs = 1000;

Json Ms(const std::optional<std::uint64_t>& us) {
    return us ? Json(*us / kUsPerMs) : Json(nullptr);
}

std::string IdentityBytes(const IdentityBlock& block) {
    char text[24];
    std::snprintf(text, sizeof text, kFormatIdentityBytes, block.bytes[0], block.bytes[1],
                  block.bytes[2], block.bytes[3], block.bytes[4]);
    return text;
}

std::string ProductOf(const std::optional<IdentityBlock>& block) {
    return block && block->HasValidMarker() ? GetProductText(*block) : "";
}

std::string Seconds(std::uint64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(us) / kUsPerSecond);
    return text;
}

std::string ControllerLine(const ControllerSeen& c) {
    std::string line = "  " + c.device + (c.bootloader ? "  bootloader" : "  application");
    if (c.identity && c.identity->HasValidMarker())
        line += "  " + GetProductText(*c.identity) + " (" + IdentityBytes(*c.identity) + ")";
    return line + "\n";
}

std::string PassLine(const RunStory& run, UpdateStep step) {
    const auto found = run.passes.find(step);
    if (found == run.passes.end()) return "";
    const PassSeen& pass = found->second;
    std::string line = "  " + std::string(StepNameIn(run, step)) + ": " +
                       std::to_string(pass.blocks) + " blocks, " + HexText(pass.firstAddress, 4) +
                       ".." + HexText(pass.endAddress, 4);
    if (step == UpdateStep::Program && run.image) line += " (image " + ProductOf(run.image) + ")";
    if (pass.endUs >= pass.startUs) line += ", took " + Seconds(pass.endUs - pass.startUs);
    return line + "\n";
}

std::string EntryLines(const RunStory& run) {
    std::string text;
    if (run.startsLate)
        text +=
            "  the capture starts late, after the bootloader entry: it does not show which "
            "controller was sent into its bootloader\n";
    if (run.entry0606 || run.entryWrites > 0)
        text += "  bootloader entry: 0x0606 read " +
                (run.entry0606 ? HexText(*run.entry0606, 2) : std::string("nothing")) + ", " +
                std::to_string(run.entryWrites) + " of " + std::to_string(kEntryWrites) +
                " writes acknowledged\n";
    if (run.enumeratedAfterUs)
        text += "  back in its bootloader as " + run.target + " after " +
                Seconds(*run.enumeratedAfterUs) + " (the kernel enumerated it)\n";
    if (run.backAfterUs)
        text += "  first answered in its bootloader as " + run.target + " after " +
                Seconds(*run.backAfterUs) + ", the updater's own wait and scan\n";
    for (const TargetCheckSeen& check : run.targetChecks)
        text += "  target check: " + check.device + " marks " +
                (check.mark ? HexText(*check.mark, 2) : std::string("nothing (read failed)")) +
                (check.device == run.target ? " (the target)" : "") + "\n";
    return text;
}

std::string FlashLines(const RunStory& run) {
    std::string text;
    if (run.erase0606)
        text += "  before the erase: 0x0606 read " + HexText(*run.erase0606, 2) + "\n";
    for (const UpdateStep step : {UpdateStep::Erase, UpdateStep::Program, UpdateStep::Verify})
        text += PassLine(run, step);
    if (run.reached >= UpdateStep::Exit)
        text += "  bootloader exit: " + std::to_string(run.exitWrites) + " of " +
                std::to_string(kExitWrites) + " writes acknowledged\n";
    if (run.nowRunning)
        text += "  back in its application as " + run.nowRunningDevice + ", running " +
                GetProductText(*run.nowRunning) + "\n";
    return text;
}

std::string RunText(const RunStory& run) {
    std::string text = std::string(RunKindName(run)) + " of " +
                       (run.device.empty() ? std::string("a controller") : run.device);
    if (!ProductOf(run.identityBefore).empty()) text += " (" + ProductOf(run.identityBefore) + ")";
    text += ":\n" + EntryLines(run) + FlashLines(run);
    if (run.firstFailure)
        text += "  first failed transfer: " + std::string(StepNameIn(run, run.firstFailure->step)) +
                ", " + DescribeTransfer(run.firstFailure->transfer) + "\n";
    if (run.difference)
        text += "  first verify difference: flash " + HexText(run.difference->address, 4) +
                " read " + HexText(run.difference->read, 2) + ", expected " +
                HexText(run.difference->expected, 2) + "\n";
    text += "Verdict: " + std::string(VerdictName(run.verdict));
    if (run.verdict != Verdict::Completed)
        text += " at " + std::string(StepNameIn(run, run.verdictStep)) + ": " + run.reason;
    return text + "\nNext: " + run.next + "\n";
}

Json Optional(const std::optional<std::uint8_t>& value) {
    return value ? Json(HexText(*value, 2)) : Json(nullptr);
}

Json IdentityJson(const std::optional<IdentityBlock>& block) {
    if (!block) return nullptr;
    return {{"identity", IdentityBytes(*block)}, {"product", ProductOf(block)}};
}

Json PassesJson(const RunStory& run) {
    Json passes = Json::object();
    for (const auto& [step, pass] : run.passes)
        passes[StepName(step)] = {
            {"blocks", pass.blocks},
            {"from", HexText(pass.firstAddress, 4)},
            {"to", HexText(pass.endAddress, 4)},
            {"took_ms", pass.endUs >= pass.startUs ? Json((pass.endUs - pass.startUs) / kUsPerMs)
                                                   : Json(nullptr)}};
    return passes;
}

Json FailureJson(const RunStory& run) {
    if (!run.firstFailure) return nullptr;
    const RegisterTransfer& t = run.firstFailure->transfer;
    return {{"step", StepName(run.firstFailure->step)},
            {"device", t.device},
            {"direction", t.read ? "read" : "write"},
            {"register", HexText(t.reg, 4)},
            {"register_name", RegisterName(t.reg)},
            {"answer", t.completed ? UsbmonStatusText(t.status) : "none"}};
}

Json RunJson(const RunStory& run) {
    Json checks = Json::array();
    for (const TargetCheckSeen& check : run.targetChecks)
        checks.push_back({{"device", check.device}, {"mark", Optional(check.mark)}});
    Json difference = nullptr;
    if (run.difference)
        difference = {{"address", HexText(run.difference->address, 4)},
                      {"expected", HexText(run.difference->expected, 2)},
                      {"read", HexText(run.difference->read, 2)}};
    return {{"device", run.device},
            {"kind", IsReadSession(run) ? "read" : "update"},
            {"starts_late", run.startsLate},
            {"before", IdentityJson(run.identityBefore)},
            {"entry",
             {{"reg_0606", Optional(run.entry0606)}, {"writes_acknowledged", run.entryWrites}}},
            {"back_after_ms", Ms(run.enumeratedAfterUs)},
            {"first_answer_after_ms", Ms(run.backAfterUs)},
            {"target_checks", checks},
            {"target", run.target},
            {"erase_reg_0606", Optional(run.erase0606)},
            {"passes", PassesJson(run)},
            {"image", IdentityJson(run.image)},
            {"exit", {{"writes_acknowledged", run.exitWrites}}},
            {"now_running", IdentityJson(run.nowRunning)},
            {"now_running_device", run.nowRunningDevice},
            {"first_failure", FailureJson(run)},
            {"verify_difference", difference},
            {"verdict",
             {{"result", VerdictName(run.verdict)},
              {"step",
               run.verdict == Verdict::Completed ? Json(nullptr) : Json(StepName(run.verdictStep))},
              {"reason", run.reason},
              {"next", run.next}}}};
}

}  // namespace

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Completed:
            return "completed";
        case Verdict::Failed:
            return "failed";
        case Verdict::Interrupted:
            break;
    }
    return "interrupted";
}

std::string StoryText(const CaptureStory& story) {
    std::string text = "Controllers seen:\n";
    for (const ControllerSeen& c : story.controllers) text += ControllerLine(c);
    if (story.cutOff) text += "The capture is cut off at its end.\n";
    if (story.runs.empty()) text += "No update in this capture.\n";
    for (const RunStory& run : story.runs) text += RunText(run);
    return text;
}

Json StoryJson(const CaptureStory& story) {
    Json controllers = Json::array();
    for (const ControllerSeen& c : story.controllers)
        controllers.push_back(
            {{"device", c.device},
             {"mode", c.bootloader ? "bootloader" : "application"},
             {"identity", c.identity ? Json(IdentityBytes(*c.identity)) : Json(nullptr)},
             {"product", ProductOf(c.identity)}});
    Json runs = Json::array();
    for (const RunStory& run : story.runs) runs.push_back(RunJson(run));
    return {{"controllers", controllers}, {"cut_off", story.cutOff}, {"updates", runs}};
}

}  // namespace tavelin::capture
