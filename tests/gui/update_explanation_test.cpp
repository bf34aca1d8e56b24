// SPDX-License-Identifier: Apache-2.0
// "Explain the last update...": the box's text from the recorder's capture, in the window's
// terms, and the advice of every verdict without a CLI command.

#include "gui/update_explanation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/capture_verdict.h"
#include "recorded_dialog.h"

namespace tavelin::gui {
namespace {

using dialog_test::AppDevice;
using dialog_test::kImageLength;
using dialog_test::kTern13;
using dialog_test::WriteImage;
using test::RecordedDialog;

sim::DeviceConfig FailingErase() {
    sim::DeviceConfig device = AppDevice();
    device.faults.push_back({sim::FaultRule::Op::Write, 0x0444u});
    return device;
}

TEST(UpdateExplanation, AFailedEraseIsToldWithTheProductTheStepTheAddressAndWindowAdvice) {
    RecordedDialog rig({FailingErase()});
    rig.ScanAndUpdate(WriteImage("explain_newer.bin", kImageLength, kTern13));
    EXPECT_EQ(ExplainLastUpdate(rig.support.LastUpdate()),
              "Update of 2.76 (Tern V1.2): failed at erase.\n"
              "Reason: write to write protection 0x0444 on 5.69: stalled (EPIPE).\n"
              "Address: register 0x0444 (write protection).\n"
              "\n"
              "What to do next: The controller was left in its bootloader: click \"Scan "
              "Device\", choose \"Unknown device0\" in the device list, choose the same image "
              "with \"Browse\" and click \"Start Update\". If the device list shows the product "
              "instead, update that the same way.");
}

TEST(UpdateExplanation, AGoodUpdateIsToldAsCompleted) {
    RecordedDialog rig({AppDevice()});
    rig.ScanAndUpdate(WriteImage("explain_newer.bin", kImageLength, kTern13));
    EXPECT_EQ(ExplainLastUpdate(rig.support.LastUpdate()),
              "Update of 2.76 (Tern V1.2): completed.\n"
              "\n"
              "What to do next: Nothing to do: the controller restarts into the new firmware "
              "(\"Scan Device\" lists it).");
}

TEST(UpdateExplanation, IsOfferedOnlyOnceAnUpdateRanAndNotDuringOne) {
    RecordedDialog rig({AppDevice()});
    ASSERT_TRUE(rig.btnScanDevice.Click());
    EXPECT_FALSE(IsExplainOffered(rig.support, false));
    rig.ScanAndUpdate(WriteImage("explain_newer.bin", kImageLength, kTern13));
    EXPECT_TRUE(IsExplainOffered(rig.support, false));
    EXPECT_FALSE(IsExplainOffered(rig.support, true));
}

// A capture that ends inside the program pass (say the program was killed, or the recorder's
// copy was cut) cannot show where the controller is: the window says what the capture shows
// and how to find out, in its own controls, never that it was left in its bootloader.
TEST(UpdateExplanation, ACaptureCutInTheProgramPassSaysHowToFindTheController) {
    RecordedDialog rig({AppDevice()});
    rig.ScanAndUpdate(WriteImage("explain_newer.bin", kImageLength, kTern13));
    const capture::KeptTransfers& whole = rig.support.LastUpdate();
    ASSERT_EQ(whole.LeftOut(), 0u);
    capture::KeptTransfers cut(std::size_t{1} << 30);
    int programWrites = 0;
    for (const usb::TransferRecord& record : whole.Start()) {
        const bool dataWrite = !record.setup.IsDeviceToHost() && record.setup.wValue == 0 &&
                               (record.setup.wIndex & 0xF0FF) == 0xF000;
        if (dataWrite && ++programWrites == 3) break;
        cut.Add(record);
    }
    ASSERT_EQ(programWrites, 3) << "the update wrote fewer than three program blocks";
    const std::string text = ExplainLastUpdate(cut);
    EXPECT_NE(text.find("Update of 2.76 (Tern V1.2): interrupted at program."), std::string::npos)
        << text;
    EXPECT_NE(text.find("What to do next: " + WindowWording().findWhereItIs), std::string::npos)
        << text;
    EXPECT_EQ(text.find("left in its bootloader"), std::string::npos) << text;
}

// A run judged at `step` without the details that change the advice.
capture::RunStory FailedAt(capture::UpdateStep step, capture::Verdict verdict) {
    capture::RunStory run;
    run.verdict = verdict;
    run.verdictStep = step;
    return run;
}

// Every verdict's advice, in the window's wording, names the window's controls and no command
// of the CLI; in the CLI's, a command of the CLI.
TEST(UpdateExplanation, EveryAdviceOfTheWindowNamesItsControlsAndNoCommand) {
    using capture::UpdateStep;
    using capture::Verdict;
    std::vector<capture::RunStory> runs;
    for (const UpdateStep step :
         {UpdateStep::Entry, UpdateStep::Return, UpdateStep::TargetCheck, UpdateStep::Erase,
          UpdateStep::Program, UpdateStep::Verify, UpdateStep::Exit})
        runs.push_back(FailedAt(step, Verdict::Failed));
    runs.push_back(FailedAt(UpdateStep::Done, Verdict::Completed));
    capture::RunStory targetKnown = FailedAt(UpdateStep::TargetCheck, Verdict::Interrupted);
    targetKnown.target = "2.77";
    runs.push_back(targetKnown);
    // A backup or verify: a read pass alone, completed or failed in it.
    for (const auto& [step, verdict] : {std::pair{UpdateStep::Done, Verdict::Completed},
                                        std::pair{UpdateStep::Verify, Verdict::Failed}}) {
        capture::RunStory read = FailedAt(step, verdict);
        read.passes[UpdateStep::Verify] = {};
        ASSERT_TRUE(capture::IsReadSession(read));
        runs.push_back(read);
    }
    for (const capture::RunStory& run : runs) {
        const std::string window = capture::NextStep(run, WindowWording());
        const std::string cli = capture::NextStep(run, capture::CliWording());
        SCOPED_TRACE(std::string(capture::StepName(run.verdictStep)) + ": " + window);
        EXPECT_NE(window.find("\"Scan Device\""), std::string::npos);
        EXPECT_EQ(window.find("tavelin-cli"), std::string::npos);
        EXPECT_EQ(window.find("--"), std::string::npos);
        EXPECT_NE(cli.find("`tavelin-cli list`"), std::string::npos);
    }
}

}  // namespace
}  // namespace tavelin::gui
