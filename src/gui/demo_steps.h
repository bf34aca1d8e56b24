// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tavelin::gui {

// The unattended demonstration behind --demo-script (screenshots), the same in both window
// programs: scan; for each image, choose it through "Browse" and update; wait for the flashed
// controller to restart; scan again; print "demo: done". Every box is answered by the host
// with its default button after kDemoAnswerDelayMs, and the window stays open for the picture.
inline constexpr int kDemoStartDelayMs = 800;
inline constexpr int kDemoStepPauseMs = 400;
inline constexpr int kDemoAnswerDelayMs = 700;
// The flashed controller restarts into its new firmware before it can be listed again.
inline constexpr int kDemoRestartWaitMs = 2500;
inline constexpr std::string_view kDemoDoneText = "demo: done\n";

enum class DemoButton { ScanDevice, Browse, StartUpdate };

// What a toolkit does for the script.
class DemoActions {
  public:
    virtual ~DemoActions() = default;
    // Clicks the button as a user would; a disabled button ignores it.
    virtual void Click(DemoButton button) = 0;
    // The file the next file dialog answers with.
    virtual void AnswerNextFile(const std::filesystem::path& file) = 0;
    // Waits while the window goes on painting and answering.
    virtual void Pause(int ms) = 0;
    // Writes `text` on the program's standard output.
    virtual void Print(std::string_view text) = 0;
};

// Runs the whole script; the host calls it once the window has shown for kDemoStartDelayMs.
void RunDemoSteps(DemoActions& actions, const std::vector<std::filesystem::path>& images);

}  // namespace tavelin::gui
