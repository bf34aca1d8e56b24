// SPDX-License-Identifier: Apache-2.0
// The advice of every verdict in tavelin-cli's words, sentence for sentence: explain's readers
// and scripts quote them, so a change of the wording interface must not change one.

#include "capture/capture_verdict.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/user_docs.h"

namespace tavelin::capture {
namespace {

constexpr const char* kListAndUpdate =
    "Unplug the controller, plug it in again and run `tavelin-cli list`, then update the entry "
    "it shows (/usr/share/doc/tavelin/recovery.md).";
constexpr const char* kBootloaderRepair =
    "The controller was left in its bootloader: run `tavelin-cli list` and update \"Unknown "
    "device0\" with the same image and --yes. If it lists the product instead, update that, "
    "with --allow-reinstall when it already reports the new version "
    "(/usr/share/doc/tavelin/recovery.md).";

RunStory Judged(Verdict verdict, UpdateStep step) {
    RunStory run;
    run.verdict = verdict;
    run.verdictStep = step;
    return run;
}

// In the Linux package's words on every build, so that the sentences can be spelled out.
std::string CliNext(const RunStory& run) {
    return NextStep(run, CliWording(kLinuxDocs));
}

TEST(CliAdvice, FailuresBeforeTheFlashAskToListAndUpdateAgain) {
    EXPECT_EQ(CliNext(Judged(Verdict::Failed, UpdateStep::Entry)),
              std::string("The controller may still run its old firmware or wait in its "
                          "bootloader. ") +
                  kListAndUpdate);
    EXPECT_EQ(CliNext(Judged(Verdict::Failed, UpdateStep::Return)), kListAndUpdate);
    RunStory targetKnown = Judged(Verdict::Interrupted, UpdateStep::TargetCheck);
    targetKnown.target = "2.77";
    EXPECT_EQ(CliNext(targetKnown), kListAndUpdate);
    EXPECT_EQ(CliNext(Judged(Verdict::Failed, UpdateStep::TargetCheck)),
              "Connect only the controller to update, run `tavelin-cli list` and update the "
              "entry it shows (/usr/share/doc/tavelin/recovery.md).");
}

TEST(CliAdvice, FailuresInTheFlashAskToRepairInTheBootloader) {
    EXPECT_EQ(CliNext(Judged(Verdict::Failed, UpdateStep::Erase)), kBootloaderRepair);
    EXPECT_EQ(CliNext(Judged(Verdict::Interrupted, UpdateStep::Program)), kBootloaderRepair);
    RunStory differs = Judged(Verdict::Failed, UpdateStep::Verify);
    differs.difference = VerifyDifference{0x2040, 0xE0, 0xFF};
    EXPECT_EQ(CliNext(differs),
              std::string("If the same address differs again, the controller's flash is "
                          "faulty. ") +
                  kBootloaderRepair);
}

TEST(CliAdvice, AnExitCutShortAndACompletedUpdate) {
    EXPECT_EQ(CliNext(Judged(Verdict::Interrupted, UpdateStep::Exit)),
              "The image was written and verified; only the reset into it did not go out whole. "
              "Unplug the controller and plug it in again: it should start the new firmware "
              "(`tavelin-cli list`); if it shows as \"Unknown device0\", see "
              "/usr/share/doc/tavelin/recovery.md.");
    EXPECT_EQ(CliNext(Judged(Verdict::Completed, UpdateStep::Done)),
              "Nothing to do: the controller restarts into the new firmware "
              "(`tavelin-cli list` shows it).");
    RunStory running = Judged(Verdict::Completed, UpdateStep::Done);
    running.nowRunning = IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x13}};
    running.firstFailure = FailedTransfer{UpdateStep::Return, {}};
    EXPECT_EQ(CliNext(running),
              "Nothing to do: the controller runs Tern V1.3. A transfer failed on the way "
              "(waiting for the bootloader), so the updater may have reported a failure; the image "
              "was verified all "
              "the same.");
}

// JudgeRun writes the CLI's advice into the run, as explain prints it, naming this system's
// recovery document.
TEST(CliAdvice, JudgeRunFillsInTheCliAdvice) {
    RunStory run;
    run.reached = UpdateStep::Erase;
    run.firstFailure = FailedTransfer{UpdateStep::Erase, {}};
    JudgeRun(run, true, false);
    EXPECT_EQ(run.verdict, Verdict::Failed);
    EXPECT_EQ(run.verdictStep, UpdateStep::Erase);
    std::string expected = kBootloaderRepair;
    const std::string_view linuxRecovery = kLinuxDocs.recovery;
    expected.replace(expected.find(linuxRecovery), linuxRecovery.size(), ThisSystemDocs().recovery);
    EXPECT_EQ(run.next, expected);
}

}  // namespace
}  // namespace tavelin::capture
