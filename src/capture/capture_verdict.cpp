// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_verdict.h"

#include <string>

#include "app/product_text.h"
#include "isp/isp_protocol.h"

namespace tavelin::capture {
namespace {

constexpr std::size_t kExitWrites = isp::kExitSequence.size();
constexpr std::uint64_t kUsPerMs = 1000;

// Failures before the erase that the run got past: a bootloader device that was not the
// target, an identity read of another device during a scan.
bool IsFatal(const RunStory& run, const FailedTransfer& failure) {
    const bool flashing = run.reached >= UpdateStep::Erase;
    const bool searching =
        failure.step == UpdateStep::Return || failure.step == UpdateStep::TargetCheck;
    return !(searching && flashing) && failure.step != UpdateStep::Done;
}

// Measured between busy answers only: a scan after the updater gave up adds nothing.
std::uint64_t BusyUs(const RunStory& run) {
    return run.busySinceUs == 0 || run.busyUntilUs < run.busySinceUs
               ? 0
               : run.busyUntilUs - run.busySinceUs;
}

bool BuffersStayedBusy(const RunStory& run) {
    return BusyUs(run) >= std::uint64_t{isp::kGetFreeRamTimeoutMs} * kUsPerMs;
}

std::string NoTargetReason(const RunStory& run) {
    std::string marks;
    for (const TargetCheckSeen& check : run.targetChecks) {
        if (!marks.empty()) marks += ", ";
        marks += check.device + " " + (check.mark ? HexText(*check.mark, 2) : "no answer");
    }
    return "no bootloader device carried the target mark " + HexText(isp::kTargetMark, 2) + " (" +
           marks + ")";
}

std::string FailedNext(const RunStory& run, const AdviceWording& wording) {
    switch (run.verdictStep) {
        case UpdateStep::Entry:
            return "The controller may still run its old firmware or wait in its bootloader. " +
                   std::string(wording.replugAndUpdate);
        case UpdateStep::Return:
            return wording.replugAndUpdate;
        case UpdateStep::TargetCheck:
            if (!run.target.empty()) return wording.replugAndUpdate;
            return wording.connectOnlyOne;
        case UpdateStep::Erase:
            return wording.bootloaderRepair;
        case UpdateStep::Program:
        case UpdateStep::Verify:
            return std::string(run.difference ? "If the same address differs again, the "
                                                "controller's flash is faulty. "
                                              : "") +
                   wording.bootloaderRepair;
        case UpdateStep::Exit:
        case UpdateStep::Done:
            break;
    }
    return "The image was written and verified; only the reset into it did not go out whole. " +
           std::string(wording.replugAfterExit);
}

std::string CompletedNext(const RunStory& run, const AdviceWording& wording) {
    std::string text = run.nowRunning ? "Nothing to do: the controller runs " +
                                            GetProductText(*run.nowRunning) + "."
                                      : "Nothing to do: " + std::string(wording.restartsIntoNew);
    if (run.firstFailure)
        text +=
            " A transfer failed on the way (" + std::string(StepName(run.firstFailure->step)) +
            "), so the updater may have reported a failure; the image was verified all the same.";
    return text;
}

void Judge(RunStory& run, Verdict verdict, UpdateStep step, std::string reason) {
    run.verdict = verdict;
    run.verdictStep = step;
    run.reason = std::move(reason);
    run.next = NextStep(run, CliWording());
}

}  // namespace

AdviceWording CliWording(const UserDocs& docs) {
    const std::string recovery(docs.recovery);
    return {
        .replugAndUpdate =
            "Unplug the controller, plug it in again and run `tavelin-cli list`, then update the "
            "entry it shows (" +
            recovery + ").",
        .bootloaderRepair =
            "The controller was left in its bootloader: run `tavelin-cli list` and update "
            "\"Unknown device0\" with the same image and --yes. If it lists the product instead, "
            "update that, with --allow-reinstall when it already reports the new version (" +
            recovery + ").",
        .connectOnlyOne =
            "Connect only the controller to update, run `tavelin-cli list` and "
            "update the entry it shows (" +
            recovery + ").",
        .replugAfterExit =
            "Unplug the controller and plug it in again: it should start the new "
            "firmware (`tavelin-cli list`); if it shows as \"Unknown device0\", see " +
            recovery + ".",
        .restartsIntoNew =
            "the controller restarts into the new firmware (`tavelin-cli list` shows it).",
        .findWhereItIs =
            "The capture ends before the update did, so it does not show where the controller "
            "is now: run `tavelin-cli list`. If it lists \"Unknown device0\", the controller "
            "waits in its bootloader: update that with the same image and --yes; if it lists "
            "the product, update that (" +
            recovery + ").",
        .readDone =
            "Nothing to do: the session only read the flash, and the controller restarts into "
            "the firmware it had (`tavelin-cli list` shows it).",
        .readFailed =
            "Nothing was written: the session only read the flash. If `tavelin-cli list` shows "
            "the controller as \"Unknown device0\", unplug it and plug it in again, and it "
            "starts the firmware it had; then run the backup or verify again (" +
            recovery + ").",
    };
}

std::string NextStep(const RunStory& run, const AdviceWording& wording) {
    if (IsReadSession(run))
        return run.verdict == Verdict::Completed ? wording.readDone : wording.readFailed;
    if (run.verdict == Verdict::Interrupted && run.captureEnds) return wording.findWhereItIs;
    return run.verdict == Verdict::Completed ? CompletedNext(run, wording)
                                             : FailedNext(run, wording);
}

void JudgeRun(RunStory& run, bool endsCapture, bool cutOff) {
    const bool fatal = run.firstFailure && IsFatal(run, *run.firstFailure);
    if (run.reached == UpdateStep::Done && run.exitWrites == kExitWrites && !run.difference &&
        !fatal) {
        run.verdict = Verdict::Completed;
        run.verdictStep = UpdateStep::Done;
        run.next = NextStep(run, CliWording());
    } else if (run.difference) {
        Judge(run, Verdict::Failed, UpdateStep::Verify,
              "flash " + HexText(run.difference->address, 4) + " read " +
                  HexText(run.difference->read, 2) + " where the program pass wrote " +
                  HexText(run.difference->expected, 2));
    } else if (fatal) {
        Judge(run, Verdict::Failed, run.firstFailure->step,
              DescribeTransfer(run.firstFailure->transfer));
    } else if (BuffersStayedBusy(run)) {
        Judge(run, Verdict::Failed, run.reached,
              "neither programming buffer became ready (both busy for " +
                  std::to_string(BusyUs(run) / kUsPerMs) + " ms)");
    } else if (run.reached == UpdateStep::Return && !(endsCapture && cutOff)) {
        Judge(run, Verdict::Failed, UpdateStep::Return,
              "the controller did not answer in its bootloader after the entry");
    } else if (run.reached == UpdateStep::TargetCheck && run.target.empty() &&
               !(endsCapture && cutOff)) {
        Judge(run, Verdict::Failed, UpdateStep::TargetCheck, NoTargetReason(run));
    } else {
        run.captureEnds = endsCapture;
        Judge(run, Verdict::Interrupted, run.reached,
              endsCapture ? "the capture ends here" : "the next update starts here");
    }
}

}  // namespace tavelin::capture
