// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_transfers.h"
#include "usb/identity_block.h"

namespace tavelin::capture {

// The steps of an update, in the order a run takes them.
enum class UpdateStep {
    Entry,        // the reset into the bootloader
    Return,       // waiting for the controller to answer in its bootloader
    TargetCheck,  // reading the target mark 0x0605
    Erase,
    Program,
    Verify,
    Exit,  // the reset back into the application
    Done,  // the exit went out whole
};
[[nodiscard]] const char* StepName(UpdateStep step);

// A device the capture shows talking to the updater.
struct ControllerSeen {
    std::string device;                     // "bus.device"
    std::optional<IdentityBlock> identity;  // its first answer to an identity read
    bool bootloader = false;                // it was checked, flashed or reset as one
};

struct PassSeen {
    std::size_t blocks = 0;  // commands the controller acknowledged
    std::uint32_t firstAddress = 0;
    std::uint32_t endAddress = 0;  // just past the last block
    std::uint64_t startUs = 0;     // the pass's first transfer
    std::uint64_t endUs = 0;       // the completion of its last
};

struct TargetCheckSeen {
    std::string device;
    std::optional<std::uint8_t> mark;  // what 0x0605 read; none when the read failed
};

struct FailedTransfer {
    UpdateStep step = UpdateStep::Entry;
    RegisterTransfer transfer;
};

struct VerifyDifference {
    std::uint32_t address = 0;
    std::uint8_t expected = 0;  // what the program pass wrote there
    std::uint8_t read = 0;
};

enum class Verdict { Completed, Failed, Interrupted };

// One update run: from the reset into the bootloader (or, in a capture started late, from the
// first step seen) to the reset back or the end of the capture.
struct RunStory {
    std::string device;  // the one sent into its bootloader; empty when the capture starts late
    bool startsLate = false;  // the capture holds no entry of this run
    std::optional<IdentityBlock> identityBefore;
    std::optional<std::uint8_t> entry0606;  // read before the entry
    std::size_t entryWrites = 0;            // of the nine, acknowledged
    // From the end of the entry to the kernel's enumeration of the target, when the capture
    // holds it (a kernel capture), and to the target's first answer to the updater, which
    // includes the updater's own wait and scan.
    std::optional<std::uint64_t> enumeratedAfterUs;
    std::optional<std::uint64_t> backAfterUs;
    std::vector<TargetCheckSeen> targetChecks;
    std::string target;  // the device flashed
    std::optional<std::uint8_t> erase0606;
    std::map<UpdateStep, PassSeen> passes;  // Erase, Program, Verify, once started
    std::size_t exitWrites = 0;             // of the seven, acknowledged
    std::optional<IdentityBlock> image;     // as programmed at 0x2040
    std::optional<IdentityBlock> nowRunning;
    std::string nowRunningDevice;
    std::optional<FailedTransfer> firstFailure;
    std::optional<VerifyDifference> difference;
    std::uint64_t busySinceUs = 0;  // both buffers busy since then, at the end; 0: not
    std::uint64_t busyUntilUs = 0;  // the last answer that said busy
    std::uint64_t lastUs = 0;       // the run's last transfer
    UpdateStep reached = UpdateStep::Entry;

    Verdict verdict = Verdict::Interrupted;
    UpdateStep verdictStep = UpdateStep::Entry;
    std::string reason;        // why it failed or where it stopped; empty when completed
    std::string next;          // what to do now
    bool captureEnds = false;  // interrupted because the capture ends, not by another run
};

struct CaptureStory {
    std::vector<ControllerSeen> controllers;
    std::vector<RunStory> runs;
    bool cutOff = false;  // the capture ends inside a record or a transfer
};

class StoryBuilder;

// Tells the story of a capture transfer by transfer, in the order a TransferMatcher hands them
// on. What it keeps is what the story says (the controllers, each run's steps, its passes'
// counts, ranges and times, its first failure and difference) and the little the protocol
// needs to tie transfers together, never the transfers: beside the story, no more than what
// the run under way programmed, for its verify pass.
class StoryTeller {
  public:
    StoryTeller();
    ~StoryTeller();
    StoryTeller(const StoryTeller&) = delete;
    StoryTeller& operator=(const StoryTeller&) = delete;

    void Add(const RegisterTransfer& t);
    // As TellStory; the teller is spent.
    [[nodiscard]] CaptureStory Finish(bool cutOff);
    // The most bytes of programmed flash it held at once.
    [[nodiscard]] std::size_t MostProgrammedBytes() const;

  private:
    std::unique_ptr<StoryBuilder> m_builder;
};

// Reads the transfers of a capture as update runs, which may overlap when controllers on
// different buses were updated at once or captures were merged. `cutOff`: the file was cut off (a
// `.partial` of a program that did not finish, or a last record cut short).
[[nodiscard]] CaptureStory TellStory(std::span<const RegisterTransfer> transfers, bool cutOff);

// Whether the run only read the flash (a backup, or a verify against a file): from an entry the
// capture holds, it verified without erasing or programming anything.
[[nodiscard]] bool IsReadSession(const RunStory& run);
// The step as the run's text names it: a read session's verify pass is its read.
[[nodiscard]] const char* StepNameIn(const RunStory& run, UpdateStep step);
// "Update" or "Read", as the run's heading calls it.
[[nodiscard]] const char* RunKindName(const RunStory& run);

}  // namespace tavelin::capture
