// SPDX-License-Identifier: Apache-2.0
// The unattended demonstration both window programs run for their screenshots.
#include "gui/demo_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin::gui {
namespace {

using ::testing::ElementsAre;

// Writes down what the script asks the toolkit to do, one line each.
class RecordingActions final : public DemoActions {
  public:
    void Click(DemoButton button) override {
        // Indexed by the button's numeric value, so the names must follow the order of DemoButton,
        // and a new button needs its name here before it is clicked.
        static const char* const kNames[] = {"click Scan Device", "click Browse",
                                             "click Start Update"};
        steps.emplace_back(kNames[static_cast<int>(button)]);
    }
    void AnswerNextFile(const std::filesystem::path& file) override {
        steps.push_back("file " + file.string());
    }
    // Only notes the time and does not wait, so the tests take none of the pauses they check.
    void Pause(int ms) override { steps.push_back("pause " + std::to_string(ms)); }
    void Print(std::string_view text) override { steps.push_back("print " + std::string(text)); }

    std::vector<std::string> steps;
};

// Pins the exact order: seven steps for each image, then four closing ones. The file answer is set
// before Browse is clicked, and the longer pause of 2500 comes once, after the last image, ahead
// of the final scan.
TEST(DemoSteps, EachImageIsScannedChosenAndFlashedThenTheRestartedControllerIsListed) {
    RecordingActions actions;
    RunDemoSteps(actions, {"a.bin", "b.bin"});
    EXPECT_THAT(actions.steps,
                ElementsAre("click Scan Device", "pause 400", "file a.bin", "click Browse",
                            "pause 400", "click Start Update", "pause 400",  //
                            "click Scan Device", "pause 400", "file b.bin", "click Browse",
                            "pause 400", "click Start Update", "pause 400",  //
                            "pause 2500", "click Scan Device", "pause 400", "print demo: done\n"));
}

// With an empty list the per-image steps vanish, but the four closing steps, long pause included,
// remain.
TEST(DemoSteps, WithoutImagesOnlyScans) {
    RecordingActions actions;
    RunDemoSteps(actions, {});
    EXPECT_THAT(actions.steps,
                ElementsAre("pause 2500", "click Scan Device", "pause 400", "print demo: done\n"));
}

}  // namespace
}  // namespace tavelin::gui
