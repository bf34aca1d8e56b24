// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_story.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "capture/capture_verdict.h"
#include "capture/programmed_flash.h"
#include "isp/command_block.h"
#include "isp/isp_protocol.h"
#include "usb/register_protocol.h"

namespace tavelin::capture {
namespace {

constexpr std::size_t kBuffers = 2;
constexpr std::uint32_t kBufferAreaMask = ~isp::kBufferStride;  // buffer 1 folded onto 0
constexpr std::size_t kCommandAddressHigh = 0;
constexpr std::size_t kCommandAddressMid = 1;
constexpr std::size_t kCommandAddressLow = 2;
constexpr std::size_t kCommandLength = 6;
constexpr std::size_t kCommandCode = 7;
constexpr std::uint8_t kResetDoneValue = 0x03;  // 0x0600 written last in both sequences
constexpr std::uint8_t kEntryBootSelect = 0xE0;

bool IsResetRegister(std::uint32_t reg) {
    return reg == isp::kRegBootSelect || (reg >= isp::kRegWatchdog0 && reg <= isp::kRegWatchdog6);
}

bool IsWriteProtect(std::uint32_t reg) {
    return std::find(isp::kRegWriteProtect.begin(), isp::kRegWriteProtect.end(), reg) !=
           isp::kRegWriteProtect.end();
}

// Buffer 1's registers are buffer 0's plus 0x100: fold them and say which buffer it was.
std::pair<std::uint32_t, std::size_t> InBuffer(std::uint32_t reg) {
    return {reg & kBufferAreaMask, (reg & isp::kBufferStride) != 0 ? 1 : 0};
}

bool IsBufferData(std::uint32_t folded) {
    return folded >= isp::kBufferData0 &&
           folded < isp::kBufferData0 + static_cast<std::uint32_t>(isp::kBlockSize);
}

std::optional<UpdateStep> StepOfCommand(std::uint8_t code) {
    switch (code) {
        case isp::kCmdErase:
            return UpdateStep::Erase;
        case isp::kCmdProgram:
            return UpdateStep::Program;
        case isp::kCmdVerify:
            return UpdateStep::Verify;
        default:
            return std::nullopt;
    }
}

struct Command {
    std::uint32_t address = 0;
    std::uint8_t length = 0;
    std::uint8_t code = 0;
};

std::optional<Command> DecodeCommand(const std::vector<std::uint8_t>& data) {
    if (data.size() != isp::CommandBlock::kSize) return std::nullopt;
    return Command{
        static_cast<std::uint32_t>((data[kCommandAddressHigh] << 16) |
                                   (data[kCommandAddressMid] << 8) | data[kCommandAddressLow]),
        data[kCommandLength], data[kCommandCode]};
}

enum class Sequence { None, Entry, Exit };

std::string BusOf(const std::string& device) {
    return device.substr(0, device.find('.'));
}

// What one run needs to tie its transfers together, kept apart from every other run's so
// that updates on several buses at once do not mix.
struct RunState {
    std::string bus;
    std::set<std::string> devices;  // those that took part in an update step
    Sequence sequence = Sequence::None;
    std::optional<std::uint64_t> entryEndUs;
    std::map<std::string, std::uint64_t> firstSeenAfterEntry;
    ProgrammedFlash programmed;  // until the run is over
    std::array<std::vector<std::uint8_t>, kBuffers> bufferData;
    std::array<std::optional<Command>, kBuffers> pendingVerify;
    std::map<UpdateStep, std::pair<std::uint64_t, std::uint64_t>> spans;
};

}  // namespace

// Walks the transfers once, keeping what each run did and the little state the protocol
// needs to tie transfers together (which data went to which buffer, which block is verified).
class StoryBuilder {
  public:
    void Add(const RegisterTransfer& t);
    [[nodiscard]] CaptureStory Finish(bool cutOff);
    [[nodiscard]] std::size_t MostProgrammedBytes() const { return m_mostProgrammedBytes; }

  private:
    void Identity(const RegisterTransfer& t);
    void Watchdog6Read(const RegisterTransfer& t);
    void ResetWrite(const RegisterTransfer& t);
    void TargetCheck(const RegisterTransfer& t);
    void WriteProtect(const RegisterTransfer& t);
    void BufferTransfer(const RegisterTransfer& t);
    void Status(const RegisterTransfer& t);
    void CommandWrite(const RegisterTransfer& t, std::size_t buffer);
    void DataRead(const RegisterTransfer& t, std::size_t buffer);
    void Programmed(std::size_t run, const Command& command, std::size_t buffer);
    std::size_t StartRun(const std::string& device);
    std::optional<std::size_t> Find(const std::string& device, bool anyBus) const;
    std::size_t CurrentOrLate(const std::string& device, bool anyBus = false);
    void Note(std::size_t run, UpdateStep step, const RegisterTransfer& t, bool joins = true,
              bool itsFailure = true);
    ControllerSeen& Controller(const std::string& device);
    void ForgetProgrammed(RunState& state);

    CaptureStory m_story;
    std::vector<RunState> m_states;  // one for each run
    std::map<std::string, std::size_t> m_controllerIndex;
    std::map<std::string, std::uint64_t> m_enumeratedUs;  // the latest, by device
    bool m_lastUnanswered = false;
    std::size_t m_programmedBytes = 0;  // of every run
    std::size_t m_mostProgrammedBytes = 0;
};

// A run that is over verifies nothing more: what it programmed is not kept for it.
void StoryBuilder::ForgetProgrammed(RunState& state) {
    m_programmedBytes -= state.programmed.HeldBytes();
    state.programmed.Clear();
}

ControllerSeen& StoryBuilder::Controller(const std::string& device) {
    const auto [found, added] = m_controllerIndex.try_emplace(device, m_story.controllers.size());
    if (added) m_story.controllers.push_back({device, std::nullopt, false});
    return m_story.controllers[found->second];
}

std::size_t StoryBuilder::StartRun(const std::string& device) {
    RunStory run;
    run.device = device;
    const auto known = m_controllerIndex.find(device);
    if (known != m_controllerIndex.end())
        run.identityBefore = m_story.controllers[known->second].identity;
    m_story.runs.push_back(std::move(run));
    RunState state;
    state.bus = BusOf(device);
    // One updater at a time on a bus: a new run there ends the one before.
    for (RunState& earlier : m_states)
        if (earlier.bus == state.bus) ForgetProgrammed(earlier);
    state.devices.insert(device);
    m_states.push_back(std::move(state));
    return m_story.runs.size() - 1;
}

// The run a device's transfer belongs to: the latest the device took part in, else the latest
// on its bus (a bootloader back under a new address), else, for `anyBus`, the latest of all
// (the target check of every bootloader device the updater found).
std::optional<std::size_t> StoryBuilder::Find(const std::string& device, bool anyBus) const {
    for (std::size_t i = m_states.size(); i-- > 0;)
        if (m_states[i].devices.count(device) != 0) return i;
    for (std::size_t i = m_states.size(); i-- > 0;)
        if (m_states[i].bus == BusOf(device)) return i;
    if (anyBus && !m_states.empty()) return m_states.size() - 1;
    return std::nullopt;
}

// A capture started after the entry has no run yet: the first bootloader step opens one.
std::size_t StoryBuilder::CurrentOrLate(const std::string& device, bool anyBus) {
    if (const std::optional<std::size_t> found = Find(device, anyBus)) return *found;
    const std::size_t index = StartRun(device);
    RunStory& run = m_story.runs[index];
    run.device.clear();
    run.identityBefore.reset();
    run.startsLate = true;
    run.reached = UpdateStep::TargetCheck;
    return index;
}

void StoryBuilder::Note(std::size_t index, UpdateStep step, const RegisterTransfer& t, bool joins,
                        bool itsFailure) {
    RunStory& run = m_story.runs[index];
    RunState& state = m_states[index];
    run.reached = step;
    if (joins) state.devices.insert(t.device);
    // A completion can be stamped before its submission (a clock step, a merged capture): the
    // submission counts too, so the last time is never before a time busySinceUs took and the
    // busy time cannot wrap around.
    run.lastUs = std::max({run.lastUs, t.timeUs, t.endUs});
    if (step >= UpdateStep::Erase && step <= UpdateStep::Verify) {
        const auto [span, added] = state.spans.try_emplace(step, t.timeUs, t.endUs);
        span->second.first = std::min(span->second.first, t.timeUs);
        span->second.second = std::max({span->second.second, t.timeUs, t.endUs});
    }
    // A transfer without its completion is where the capture stops, not a failure.
    if (itsFailure && t.completed && !t.Ok() && !run.firstFailure)
        run.firstFailure = FailedTransfer{step, t};
    if (step >= UpdateStep::TargetCheck && step <= UpdateStep::Exit)
        Controller(t.device).bootloader = true;
}

void StoryBuilder::Add(const RegisterTransfer& t) {
    m_lastUnanswered = !t.completed;
    if (t.enumeration) {
        m_enumeratedUs[t.device] = t.timeUs;
        return;
    }
    Controller(t.device);
    for (RunState& state : m_states)
        if (state.entryEndUs) state.firstSeenAfterEntry.try_emplace(t.device, t.timeUs);
    const bool statusRead = t.read && InBuffer(t.reg).first == isp::kBufferStatus0;
    // A scan's identity reads (the one after a run that gave up) do not free a buffer.
    const bool scan = t.read && t.reg == usb::kRegIdentity;
    if (!statusRead && !scan)
        if (const std::optional<std::size_t> run = Find(t.device, false))
            m_story.runs[*run].busySinceUs = 0;
    if (t.reg == usb::kRegIdentity && t.read) {
        Identity(t);
    } else if (t.reg == isp::kRegWatchdog6 && t.read) {
        Watchdog6Read(t);
    } else if (t.reg == isp::kRegWatchdog5 && t.read) {
        TargetCheck(t);
    } else if (IsResetRegister(t.reg) && !t.read) {
        ResetWrite(t);
    } else if (IsWriteProtect(t.reg) && !t.read) {
        WriteProtect(t);
    } else if (InBuffer(t.reg).first >= isp::kBufferData0) {
        BufferTransfer(t);
    }
}

void StoryBuilder::Identity(const RegisterTransfer& t) {
    IdentityBlock block;
    const bool answered = t.Ok() && t.data.size() == IdentityBlock::kSize;
    if (answered) std::copy(t.data.begin(), t.data.end(), block.bytes.begin());
    ControllerSeen& controller = Controller(t.device);
    if (answered && !controller.identity) {
        controller.identity = block;
        if (!block.HasValidMarker()) controller.bootloader = true;
    }
    const std::optional<std::size_t> index = Find(t.device, true);
    if (!index) return;
    RunStory& run = m_story.runs[*index];
    if (run.reached == UpdateStep::Done && answered && block.HasValidMarker() && !run.nowRunning &&
        (!run.image || *run.image == block)) {
        run.nowRunning = block;
        run.nowRunningDevice = t.device;
    }
    // A scan inside a run (the rescan, the look for the new firmware) does not move it on;
    // once the run is done, another controller's answer in that scan is none of its business.
    const bool ours = run.reached != UpdateStep::Done || m_states[*index].devices.count(t.device);
    Note(*index, run.reached, t, false, ours);
}

void StoryBuilder::Watchdog6Read(const RegisterTransfer& t) {
    const std::optional<std::size_t> current = Find(t.device, false);
    const bool beforeErase = current && m_story.runs[*current].target == t.device &&
                             !m_story.runs[*current].erase0606 &&
                             m_story.runs[*current].passes.empty();
    const std::size_t index = beforeErase ? *current : StartRun(t.device);
    RunStory& run = m_story.runs[index];
    const std::optional<std::uint8_t> value =
        t.Ok() ? std::optional<std::uint8_t>(t.Byte()) : std::nullopt;
    if (beforeErase) {
        run.erase0606 = value;
        Note(index, UpdateStep::Erase, t);
    } else {
        run.entry0606 = value;
        Note(index, UpdateStep::Entry, t);
    }
}

void StoryBuilder::ResetWrite(const RegisterTransfer& t) {
    std::optional<std::size_t> index = Find(t.device, false);
    if (t.reg == isp::kRegBootSelect) {
        const bool entry = t.Byte() == kEntryBootSelect;
        const bool readJustBefore = index && m_story.runs[*index].device == t.device &&
                                    m_story.runs[*index].reached == UpdateStep::Entry &&
                                    m_states[*index].sequence == Sequence::None;
        if (entry && !readJustBefore) index = StartRun(t.device);
        if (!entry) index = CurrentOrLate(t.device);
        m_states[*index].sequence = entry ? Sequence::Entry : Sequence::Exit;
    }
    if (!index || m_states[*index].sequence == Sequence::None) return;
    RunStory& run = m_story.runs[*index];
    RunState& state = m_states[*index];
    const bool entry = state.sequence == Sequence::Entry;
    (entry ? run.entryWrites : run.exitWrites) += t.Ok() ? 1 : 0;
    Note(*index, entry ? UpdateStep::Entry : UpdateStep::Exit, t);
    if (t.reg != isp::kRegWatchdog0 || t.Byte() != kResetDoneValue) return;
    state.sequence = Sequence::None;
    run.reached = entry ? UpdateStep::Return : UpdateStep::Done;
    if (entry) {
        state.entryEndUs = t.endUs;
        state.firstSeenAfterEntry.clear();
    } else {
        ForgetProgrammed(state);
    }
}

void StoryBuilder::TargetCheck(const RegisterTransfer& t) {
    const std::size_t index = CurrentOrLate(t.device, true);
    RunStory& run = m_story.runs[index];
    const RunState& state = m_states[index];
    run.targetChecks.push_back(
        {t.device, t.Ok() ? std::optional<std::uint8_t>(t.Byte()) : std::nullopt});
    // Only the target joins the run: another bootloader device is checked and left alone.
    Note(index, UpdateStep::TargetCheck, t, false);
    if (!t.Ok() || t.Byte() != isp::kTargetMark) return;
    run.target = t.device;
    m_states[index].devices.insert(t.device);
    if (!state.entryEndUs) return;
    const auto seen = state.firstSeenAfterEntry.find(t.device);
    if (seen != state.firstSeenAfterEntry.end() && seen->second >= *state.entryEndUs)
        run.backAfterUs = seen->second - *state.entryEndUs;
    const auto enumerated = m_enumeratedUs.find(t.device);
    if (enumerated != m_enumeratedUs.end() && enumerated->second >= *state.entryEndUs)
        run.enumeratedAfterUs = enumerated->second - *state.entryEndUs;
}

void StoryBuilder::WriteProtect(const RegisterTransfer& t) {
    Note(CurrentOrLate(t.device), UpdateStep::Erase, t);
}

void StoryBuilder::BufferTransfer(const RegisterTransfer& t) {
    const auto [folded, buffer] = InBuffer(t.reg);
    if (folded == isp::kBufferStatus0 && t.read) {
        Status(t);
    } else if (folded == isp::kBufferCommand0 && !t.read) {
        CommandWrite(t, buffer);
    } else if (IsBufferData(folded) && !t.read) {
        const std::size_t index = CurrentOrLate(t.device);
        m_states[index].bufferData[buffer] = t.data;
        Note(index, UpdateStep::Program, t);
    } else if (IsBufferData(folded)) {
        DataRead(t, buffer);
    }
}

void StoryBuilder::Status(const RegisterTransfer& t) {
    const std::size_t index = CurrentOrLate(t.device);
    RunStory& run = m_story.runs[index];
    const RunState& state = m_states[index];
    UpdateStep step = std::clamp(run.reached, UpdateStep::Erase, UpdateStep::Exit);
    const auto verify = run.passes.find(UpdateStep::Verify);
    const auto program = run.passes.find(UpdateStep::Program);
    // The wait for a free buffer after the last verified block is the exit's.
    if (step == UpdateStep::Verify && verify != run.passes.end() && program != run.passes.end() &&
        verify->second.blocks == program->second.blocks && !state.pendingVerify[0] &&
        !state.pendingVerify[1])
        step = UpdateStep::Exit;
    const bool busy = t.Ok() && (t.Byte() & isp::kBufferReadyBit) == 0;
    if (!busy) run.busySinceUs = 0;
    if (busy && run.busySinceUs == 0) run.busySinceUs = t.timeUs;
    if (busy) run.busyUntilUs = std::max({run.busyUntilUs, t.timeUs, t.endUs});
    Note(index, step, t);
}

void StoryBuilder::CommandWrite(const RegisterTransfer& t, std::size_t buffer) {
    const std::size_t index = CurrentOrLate(t.device);
    RunStory& run = m_story.runs[index];
    const std::optional<Command> command = DecodeCommand(t.data);
    const std::optional<UpdateStep> step =
        command ? StepOfCommand(command->code) : std::optional<UpdateStep>();
    if (!step) return;
    Note(index, *step, t);
    if (!t.Ok()) return;
    PassSeen& pass = run.passes[*step];
    if (pass.blocks == 0) pass.firstAddress = command->address;
    ++pass.blocks;
    pass.endAddress = command->address + command->length;
    if (*step == UpdateStep::Program) Programmed(index, *command, buffer);
    if (*step == UpdateStep::Verify) m_states[index].pendingVerify[buffer] = command;
}

void StoryBuilder::Programmed(std::size_t index, const Command& command, std::size_t buffer) {
    RunState& state = m_states[index];
    const std::span<const std::uint8_t> block =
        std::span(state.bufferData[buffer])
            .first(std::min<std::size_t>(state.bufferData[buffer].size(), command.length));
    m_programmedBytes -= state.programmed.HeldBytes();
    state.programmed.Write(command.address, block);
    m_programmedBytes += state.programmed.HeldBytes();
    m_mostProgrammedBytes = std::max(m_mostProgrammedBytes, m_programmedBytes);
    const auto identityAt = static_cast<std::uint32_t>(isp::kImageIdentityOffset);
    if (command.address <= identityAt &&
        identityAt + IdentityBlock::kSize <= command.address + block.size()) {
        IdentityBlock identity;
        std::copy_n(block.begin() + (identityAt - command.address), IdentityBlock::kSize,
                    identity.bytes.begin());
        m_story.runs[index].image = identity;
    }
}

void StoryBuilder::DataRead(const RegisterTransfer& t, std::size_t buffer) {
    const std::size_t index = CurrentOrLate(t.device);
    RunStory& run = m_story.runs[index];
    RunState& state = m_states[index];
    Note(index, UpdateStep::Verify, t);
    const std::optional<Command> pending = std::exchange(state.pendingVerify[buffer], std::nullopt);
    if (!t.Ok() || !pending || run.difference) return;
    const std::size_t count = std::min(t.data.size(), std::size_t{pending->length});
    const std::optional<std::uint32_t> at =
        state.programmed.FirstDifference(pending->address, std::span(t.data).first(count));
    if (at)
        run.difference =
            VerifyDifference{*at, state.programmed.At(*at), t.data[*at - pending->address]};
}

CaptureStory StoryBuilder::Finish(bool cutOff) {
    // A last transfer without its completion: the capture ends inside it.
    cutOff = cutOff || m_lastUnanswered;
    m_story.cutOff = cutOff;
    for (std::size_t i = 0; i < m_story.runs.size(); ++i) {
        for (auto& [step, pass] : m_story.runs[i].passes) {
            const auto span = m_states[i].spans.find(step);
            if (span == m_states[i].spans.end()) continue;
            pass.startUs = span->second.first;
            pass.endUs = span->second.second;
        }
        // A run ends the capture when no later run shares its bus.
        bool last = true;
        for (std::size_t j = i + 1; j < m_story.runs.size(); ++j)
            last = last && m_states[j].bus != m_states[i].bus;
        JudgeRun(m_story.runs[i], last, cutOff);
    }
    return std::move(m_story);
}

bool IsReadSession(const RunStory& run) {
    return !run.startsLate && run.passes.contains(UpdateStep::Verify) &&
           !run.passes.contains(UpdateStep::Erase) && !run.passes.contains(UpdateStep::Program);
}

const char* StepNameIn(const RunStory& run, UpdateStep step) {
    return step == UpdateStep::Verify && IsReadSession(run) ? "read" : StepName(step);
}

const char* RunKindName(const RunStory& run) {
    return IsReadSession(run) ? "Read" : "Update";
}

const char* StepName(UpdateStep step) {
    switch (step) {
        case UpdateStep::Entry:
            return "bootloader entry";
        case UpdateStep::Return:
            return "waiting for the bootloader";
        case UpdateStep::TargetCheck:
            return "target check";
        case UpdateStep::Erase:
            return "erase";
        case UpdateStep::Program:
            return "program";
        case UpdateStep::Verify:
            return "verify";
        case UpdateStep::Exit:
            return "bootloader exit";
        case UpdateStep::Done:
            break;
    }
    return "restart into the application";
}

StoryTeller::StoryTeller() : m_builder(std::make_unique<StoryBuilder>()) {}
StoryTeller::~StoryTeller() = default;

void StoryTeller::Add(const RegisterTransfer& t) {
    m_builder->Add(t);
}

CaptureStory StoryTeller::Finish(bool cutOff) {
    return m_builder->Finish(cutOff);
}

std::size_t StoryTeller::MostProgrammedBytes() const {
    return m_builder->MostProgrammedBytes();
}

CaptureStory TellStory(std::span<const RegisterTransfer> transfers, bool cutOff) {
    StoryTeller teller;
    for (const RegisterTransfer& t : transfers) teller.Add(t);
    return teller.Finish(cutOff);
}

}  // namespace tavelin::capture
