// SPDX-License-Identifier: Apache-2.0
#include "gui/demo_steps.h"

namespace tavelin::gui {
namespace {

void ClickAndLook(DemoActions& actions, DemoButton button) {
    actions.Click(button);
    actions.Pause(kDemoStepPauseMs);
}

}  // namespace

void RunDemoSteps(DemoActions& actions, const std::vector<std::filesystem::path>& images) {
    for (const std::filesystem::path& image : images) {
        ClickAndLook(actions, DemoButton::ScanDevice);
        actions.AnswerNextFile(image);
        ClickAndLook(actions, DemoButton::Browse);
        ClickAndLook(actions, DemoButton::StartUpdate);
    }
    actions.Pause(kDemoRestartWaitMs);
    ClickAndLook(actions, DemoButton::ScanDevice);
    actions.Print(kDemoDoneText);
}

}  // namespace tavelin::gui
