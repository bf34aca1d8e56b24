// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "base/user_docs.h"
#include "capture/capture_story.h"

namespace tavelin::capture {

// The sentences of advice that name what the user does with the program at hand: the CLI
// names its commands, a window its buttons and lists. The rest of the advice is the same
// for every program.
struct AdviceWording {
    // Unplug, plug in again, list the controllers and update the one shown.
    std::string replugAndUpdate;
    // The controller waits in its bootloader: update it there with the same image.
    std::string bootloaderRepair;
    // Several bootloaders and none the target: connect only one and update it.
    std::string connectOnlyOne;
    // After an exit that did not go out whole: replug; what to do if it still waits.
    std::string replugAfterExit;
    // Completed, with no identity read back: where the new firmware shows.
    std::string restartsIntoNew;
    // The capture ends inside the update: how to see where the controller is now.
    std::string findWhereItIs;
    // A read session that completed: nothing was written, the controller runs what it had.
    std::string readDone;
    // A read session that failed: nothing was written; how to start the firmware it had.
    std::string readFailed;
};

// tavelin-cli's commands, sending the user to the recovery document of `docs`.
[[nodiscard]] AdviceWording CliWording(const UserDocs& docs = ThisSystemDocs());

// Fills in the run's verdict, the step it names, the reason and what to do next (in the
// CLI's wording). `endsCapture`: no later run follows; `cutOff`: the capture ends inside a
// record or transfer.
void JudgeRun(RunStory& run, bool endsCapture, bool cutOff);

// What to do next after a judged run, in `wording`.
[[nodiscard]] std::string NextStep(const RunStory& run, const AdviceWording& wording);

}  // namespace tavelin::capture
