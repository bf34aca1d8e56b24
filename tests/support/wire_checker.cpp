// SPDX-License-Identifier: Apache-2.0
#include "support/wire_checker.h"

#include <algorithm>

namespace tavelin::testing::wire {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = -1;
constexpr int kRefused = -2;
constexpr std::uint64_t kUsPerMs = 1000;

bool Ready(std::uint8_t status) {
    return (status & kReadyBit) != 0;
}

bool Sent(const std::optional<Answer>& answer) {
    return answer && answer->ok;
}

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool IsSessionWrite(const usb::TransferRecord& record) {
    const std::uint16_t reg = record.setup.wIndex;
    const bool resetRegister = reg == kRegBootSelect || (reg >= 0x0600 && reg <= 0x0606);
    if (record.data.size() == 1 && resetRegister) return true;
    const bool commandArea = reg == kRegCommand0 || reg == kRegCommand0 + kBufferStride;
    return commandArea && record.data.size() == kCommandLength && record.data[7] == kCmdVerify;
}

std::string WriteName(const usb::TransferRecord& record) {
    const std::uint16_t reg = record.setup.wIndex;
    if (std::find(kRegWriteProtect.begin(), kRegWriteProtect.end(), reg) != kRegWriteProtect.end())
        return "a write-protection write";
    const bool commandArea = reg == kRegCommand0 || reg == kRegCommand0 + kBufferStride;
    if (commandArea && record.data.size() == kCommandLength) {
        if (record.data[7] == kCmdErase) return "an erase command";
        if (record.data[7] == kCmdProgram) return "a program command";
    }
    return "a write the read session has no use for";
}

}  // namespace

std::string ReadSessionProblem(std::span<const usb::TransferRecord> trace) {
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const usb::TransferRecord& record = trace[i];
        if (record.setup.IsDeviceToHost() || IsSessionWrite(record)) continue;
        return "transfer " + std::to_string(i) + " is " + WriteName(record) + ": " +
               Describe(record);
    }
    return "";
}

WireChecker::WireChecker(std::span<const usb::TransferRecord> trace, WireRules rules)
    : m_rules(rules), m_cursor(trace, m_rules) {}

// ---- operations called one by one --------------------------------------------------------

void WireChecker::BeginOperation() {
    m_cursor.AllowAnyPause();
    const usb::TransferRecord* next = m_cursor.Peek();
    m_cursor.ExpectDevice(next && !next->devicePath.empty()
                              ? std::optional<std::string>(next->devicePath)
                              : std::nullopt);
}

int WireChecker::EnterBLCode() {
    BeginOperation();
    return Enter();
}

int WireChecker::ConfirmTargetDevice() {
    BeginOperation();
    return Confirm();
}

int WireChecker::GetFreeRam() {
    BeginOperation();
    return FreeRam();
}

int WireChecker::FlashPageErase() {
    BeginOperation();
    return Erase();
}

int WireChecker::FlashProgram() {
    BeginOperation();
    return Program();
}

int WireChecker::FlashVerify() {
    BeginOperation();
    return Verify();
}

int WireChecker::ExitBLCode() {
    BeginOperation();
    return Exit();
}

std::vector<std::string> WireChecker::ReScanBLDevice() {
    m_cursor.AllowAnyPause();
    return ReScan();
}

std::string WireChecker::Finish(std::optional<std::uint64_t> endUs) {
    return m_cursor.Finish(endUs);
}

// ---- transfers ---------------------------------------------------------------------------

std::optional<Answer> WireChecker::Read(std::uint16_t reg, std::uint16_t length, const char* what) {
    return m_cursor.Take({true, reg, length, {}, what});
}

std::optional<Answer> WireChecker::Write(std::uint16_t reg, std::vector<std::uint8_t> data,
                                         const char* what) {
    const auto length = static_cast<std::uint16_t>(data.size());
    return m_cursor.Take({false, reg, length, std::move(data), what});
}

std::optional<std::uint8_t> WireChecker::ReadByte(std::uint16_t reg, const char* what) {
    const std::optional<Answer> answer = Read(reg, 1, what);
    if (!Sent(answer) || answer->data.empty()) return std::nullopt;
    return answer->data[0];
}

// Every write of a sequence is sent, whatever happened to the ones before.
bool WireChecker::WriteBytes(std::span<const ByteWrite> writes, const char* what) {
    bool allSent = true;
    for (const ByteWrite& write : writes)
        allSent = Sent(Write(write.reg, {write.value}, what)) && allSent;
    return allSent;
}

bool WireChecker::Command(std::uint32_t address, std::uint32_t length, std::uint8_t code,
                          const char* what) {
    // Big-endian 24-bit flash address, three zeros, length, code, and the byte that lands
    // on the status register.
    return Sent(Write(CommandArea(),
                      {static_cast<std::uint8_t>(address >> 16),
                       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                       0x00, 0x00, 0x00, static_cast<std::uint8_t>(length), code, 0x00},
                      what));
}

// The host reads its millisecond tick a few clock readings before the first transfer and
// after the last; near the limit either answer is taken, and the trace shows which.
WireChecker::Timeout WireChecker::TimedOut(std::uint64_t startUs, std::uint64_t checkUs,
                                           std::uint64_t limitMs) const {
    const std::uint64_t slack = m_rules.clockSlackUs;
    const std::uint64_t least = checkUs / kUsPerMs - startUs / kUsPerMs;
    const std::uint64_t most =
        (checkUs + slack) / kUsPerMs - (startUs > slack ? startUs - slack : 0) / kUsPerMs;
    if (least >= limitMs) return Timeout::Yes;
    return most < limitMs ? Timeout::No : Timeout::Maybe;
}

// ---- bootloader entry, rescan and target check -------------------------------------------

int WireChecker::Enter() {
    const std::optional<std::uint8_t> mode = ReadByte(kRegModeStatus, "EnterBLCode 0x0606 read");
    if (!mode) return kFailed;
    std::array<ByteWrite, kEntryWrites.size()> writes = kEntryWrites;
    writes[kEntryOredStep].value = static_cast<std::uint8_t>(*mode | kEntryOr);
    return WriteBytes(writes, "EnterBLCode reset sequence") ? kOk : kFailed;
}

int WireChecker::Confirm() {
    const std::optional<std::uint8_t> mark =
        ReadByte(kRegTargetMark, "ConfirmTargetDevice 0x0605 read");
    if (!mark) return kFailed;
    return *mark == kTargetMark ? kOk : kRefused;
}

// A scan probes every device it enumerates with one identity read, so a device probed twice
// starts the next attempt; an attempt that listed a device ends the rescan. Attempts that
// find nothing leave no transfer and cost no time.
std::vector<std::string> WireChecker::ReScan() {
    std::vector<std::string> listed;
    std::vector<std::string> probed;
    int attempts = 0;
    for (const usb::TransferRecord* next = m_cursor.Peek();
         next && next->setup.IsDeviceToHost() && next->setup.wIndex == kRegIdentity;
         next = m_cursor.Peek()) {
        const std::string path = next->devicePath;
        if (attempts == 0 || Contains(probed, path)) {
            if (!listed.empty() || attempts == kReScanAttempts) break;
            ++attempts;
            probed.clear();
        }
        probed.push_back(path);
        m_cursor.ExpectDevice(std::nullopt);
        if (Sent(Read(kRegIdentity, kIdentityLength, "ReScanBLDevice identity read")))
            listed.push_back(path);
    }
    return listed;
}

// ---- buffers -----------------------------------------------------------------------------

int WireChecker::FreeRam() {
    std::optional<std::uint64_t> startUs;
    std::uint8_t status0 = 0;
    std::uint8_t status1 = 0;
    int polls = 0;
    for (;;) {
        const auto answer0 = Read(kRegStatus0, 1, "GetFreeRam buffer 0 status");
        const auto answer1 = Read(kRegStatus0 + kBufferStride, 1, "GetFreeRam buffer 1 status");
        if (!Sent(answer0) || !Sent(answer1) || answer0->data.empty() || answer1->data.empty())
            return kFailed;
        ++polls;
        if (!startUs) startUs = answer0->startUs;
        status0 = answer0->data[0];
        status1 = answer1->data[0];
        if (Ready(status0) || Ready(status1)) break;
        const Timeout timeout = TimedOut(*startUs, answer1->endUs, kFreeRamTimeoutMs);
        if (timeout == Timeout::Yes ||
            (timeout == Timeout::Maybe && !m_cursor.NextIsRead(kRegStatus0)))
            break;
    }
    CountFreeRam(status0, status1, polls);
    if (Ready(status0) || Ready(status1)) {
        m_buffer = Ready(status0) ? 0 : 1;
        return m_buffer;
    }
    return kFailed;
}

void WireChecker::CountFreeRam(std::uint8_t status0, std::uint8_t status1, int polls) {
    m_stats.maxFreeRamPolls = std::max(m_stats.maxFreeRamPolls, polls);
    if (Ready(status0) && Ready(status1)) ++m_stats.freeRamBothReady;
    if (Ready(status0) && !Ready(status1)) ++m_stats.freeRamOnlyBuffer0;
    if (!Ready(status0) && Ready(status1)) ++m_stats.freeRamOnlyBuffer1;
    if (!Ready(status0) && !Ready(status1)) ++m_stats.freeRamNeither;
}

// ---- flash passes ------------------------------------------------------------------------

int WireChecker::Erase() {
    if (!ReadByte(kRegModeStatus, "FlashPageErase 0x0606 read")) return kFailed;
    std::array<ByteWrite, kRegWriteProtect.size()> clear{};
    for (std::size_t i = 0; i < clear.size(); ++i) clear[i] = {kRegWriteProtect[i], 0x00};
    if (!WriteBytes(clear, "FlashPageErase write-protection clear")) return kFailed;
    if (ImageEnd() < kAppStart) return kRefused;
    // A last partial page is erased whole.
    for (std::uint32_t address = kAppStart; address < ImageEnd(); address += kBlock) {
        if (FreeRam() < 0) return kFailed;
        if (!Command(address, kBlock, kCmdErase, "FlashPageErase command")) return kFailed;
    }
    return kOk;
}

int WireChecker::Program() {
    if (ImageEnd() < kAppStart) return kRefused;
    for (std::uint32_t address = kAppStart; address < ImageEnd();) {
        if (FreeRam() < 0) return kFailed;
        const std::uint32_t length = std::min(kBlock, ImageEnd() - address);
        if (length < kBlock) ++m_stats.shortBlocks;
        const auto first = m_image.begin() + address;
        // The command goes out even when the data did not.
        const bool data = Sent(Write(Data(), {first, first + length}, "FlashProgram data"));
        const bool command = Command(address, length, kCmdProgram, "FlashProgram command");
        if (!data || !command) return kFailed;
        address += length;
    }
    return kOk;
}

int WireChecker::Verify() {
    if (ImageEnd() < kAppStart) return kRefused;
    for (std::uint32_t address = kAppStart; address < ImageEnd();) {
        if (FreeRam() < 0) return kFailed;
        const std::uint32_t length = std::min(kBlock, ImageEnd() - address);
        if (VerifyBlock(address, length) != kOk) return kFailed;
        address += length;
    }
    return kOk;
}

int WireChecker::VerifyBlock(std::uint32_t address, std::uint32_t length) {
    ++m_stats.verifyBlocks[static_cast<std::size_t>(m_buffer)];
    if (length < kBlock) ++m_stats.shortBlocks;
    if (!Command(address, length, kCmdVerify, "FlashVerify command")) return kFailed;
    if (WaitVerifyStatus() != kOk) return kFailed;
    // The whole data area is read, whatever the block length.
    const auto readBack = Read(Data(), kBlock, "FlashVerify read-back");
    if (!Sent(readBack) || readBack->data.size() < length) return kFailed;
    const auto image = m_image.begin() + address;
    return std::equal(image, image + length, readBack->data.begin()) ? kOk : kFailed;
}

// Reads the chosen buffer's status until it turns ready, sleeping 1 ms after every read.
int WireChecker::WaitVerifyStatus() {
    constexpr std::uint64_t kSleepUs = kVerifyPollSleepMs * kUsPerMs;
    std::optional<std::uint64_t> startUs;
    int polls = 0;
    for (;;) {
        const auto answer = Read(Status(), 1, "FlashVerify status wait");
        if (!Sent(answer) || answer->data.empty()) return kFailed;
        m_stats.maxVerifyPolls = std::max(m_stats.maxVerifyPolls, ++polls);
        if (!startUs) startUs = answer->startUs;
        m_cursor.ExpectPause(kSleepUs);
        if (Ready(answer->data[0])) return kOk;
        const Timeout timeout = TimedOut(*startUs, answer->endUs + kSleepUs, kVerifyTimeoutMs);
        if (timeout == Timeout::Yes ||
            (timeout == Timeout::Maybe && !m_cursor.NextIsRead(Status()))) {
            ++m_stats.verifyTimeOuts;
            return m_rules.verifyTimeoutFails ? kFailed : kOk;
        }
    }
}

int WireChecker::Exit() {
    if (FreeRam() < 0) return kFailed;
    return WriteBytes(kExitWrites, "ExitBLCode reset sequence") ? kOk : kFailed;
}

// ---- the update run ----------------------------------------------------------------------

UpdateReplay WireChecker::Update(const UpdatePlan& plan) {
    UpdateReplay replay;
    m_cursor.AllowAnyPause();
    if (m_image.size() > m_rules.maxImageEnd) {
        replay.refused = true;
        return replay;
    }
    replay.target = EnterAndFind(plan, replay.status);
    if (!replay.target) {
        replay.status |= 1;
        return replay;
    }
    if (plan.backup && !Backup(plan, replay)) return replay;
    Flash(replay);
    return replay;
}

ReadReplay WireChecker::ReadSession(const ReadPlan& plan) {
    ReadReplay replay;
    m_cursor.AllowAnyPause();
    if (plan.end <= plan.start || plan.end > m_rules.maxImageEnd) {
        replay.status = kRefused;
        return replay;
    }
    replay.target = EnterAndFind(plan.session, replay.status);
    if (!replay.target) {
        replay.status |= 1;
        return replay;
    }
    const int read = ReadBlocks(plan.start, plan.end, replay.bytes);
    replay.status |= read;
    if (plan.session.fromApplication || !m_rules.readLeavesWaitingBootloadersThere)
        replay.status |= Exit();
    // Bytes count only from a session that ended as it should.
    if (replay.status != kOk) replay.bytes.clear();
    return replay;
}

// The entry on the device the plan names, the wait, the rescan and the target check.
std::optional<std::string> WireChecker::EnterAndFind(const UpdatePlan& plan, std::int32_t& status) {
    const std::vector<std::string>& opener = plan.fromApplication ? plan.appPaths : plan.blPaths;
    const bool listed = plan.index >= 0 && static_cast<std::size_t>(plan.index) < opener.size();
    // An index outside the list opens nothing; the entry is tried on no device.
    m_cursor.ExpectDevice(listed ? opener[static_cast<std::size_t>(plan.index)] : std::string{});
    status = Enter();
    const std::uint64_t waitMs =
        (plan.fromApplication ? kAppEntryWaitMs : kBootloaderEntryWaitMs) + kReScanSettleMs;
    m_cursor.ExpectPause(waitMs * kUsPerMs);
    return FindTarget(plan);
}

// Each block as a verify block without the comparison: a free buffer, the command, the
// status wait, which never runs out (a read cannot go on with a block that is not there),
// and the whole data area.
int WireChecker::ReadBlocks(std::uint32_t start, std::uint32_t end,
                            std::vector<std::uint8_t>& bytes) {
    for (std::uint32_t address = start; address < end; address += kBlock) {
        if (FreeRam() < 0) return kFailed;
        if (!Command(address, kBlock, kCmdVerify, "read command")) return kFailed;
        const WireRules rules = m_rules;
        m_rules.verifyTimeoutFails = true;
        const int ready = WaitVerifyStatus();
        m_rules = rules;
        if (ready != kOk) return kFailed;
        const auto readBack = Read(Data(), kBlock, "read data");
        if (!Sent(readBack) || readBack->data.size() < kBlock) return kFailed;
        bytes.insert(bytes.end(), readBack->data.begin(), readBack->data.end());
    }
    return kOk;
}

// The range the erase will clear, read before it; false when the update ends there.
bool WireChecker::Backup(const UpdatePlan& plan, UpdateReplay& replay) {
    const std::uint32_t end = (ImageEnd() + kBlock - 1) / kBlock * kBlock;
    std::vector<std::uint8_t> bytes;
    const int read = ReadBlocks(kAppStart, end, bytes);
    replay.status |= read;
    if (read == kOk && plan.backupKept) return true;
    if (read == kOk) replay.status |= 1;
    if (plan.fromApplication) replay.status |= Exit();
    return false;
}

bool WireChecker::OnAnotherPort(const UpdatePlan& plan, const std::string& path) {
    if (plan.sentPort.empty() || !plan.portOf) return false;
    const std::string port = plan.portOf(path);
    return !port.empty() && port != plan.sentPort;
}

std::optional<std::string> WireChecker::FindTarget(const UpdatePlan& plan) {
    const std::vector<std::string> listed = ReScan();
    std::vector<std::string> waiting = plan.blPaths;
    if (!plan.fromApplication && plan.index >= 0 &&
        static_cast<std::size_t>(plan.index) < waiting.size())
        waiting.erase(waiting.begin() + plan.index);
    for (const std::string& path : listed) {
        m_cursor.ExpectDevice(path);
        int result = Confirm();
        if (result == kOk && m_rules.refuseWaitingBootloaders && Contains(waiting, path))
            result = kRefused;
        if (result == kOk && m_rules.refuseOtherPorts && OnAnotherPort(plan, path))
            result = kRefused;
        if (result == kOk) return path;
    }
    return std::nullopt;
}

void WireChecker::Flash(UpdateReplay& replay) {
    const int erase = Erase();
    replay.status |= erase;
    const bool skipped = erase != kOk && m_rules.programOnlyAfterCleanErase;
    const int program = skipped ? kFailed : Program();
    const int verify = skipped ? kFailed : Verify();
    if (!skipped) replay.status |= program | verify;
    const bool clean = erase == kOk && program == kOk && verify == kOk;
    if (clean || !m_rules.exitOnlyAfterCleanPasses) replay.status |= Exit();
}

}  // namespace tavelin::testing::wire
