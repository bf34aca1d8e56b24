// SPDX-License-Identifier: Apache-2.0
#include "sim/sim_controller.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/regular_file.h"

#include "sim/sim_registers.h"
#include "usb/register_protocol.h"

namespace tavelin::sim {
namespace {

// One expected write of a reset sequence; the written value must satisfy (v & mask) == value.
struct SequenceStep {
    // Register address that the write at this position must have.
    std::uint16_t address = 0;
    // Compared after masking, so a bit set here but not in mask could not match.
    std::uint8_t value = 0;
    // The default asks for an exact value. With value and mask both 0xE1, a write of 0xF1 passes
    // because 0xF1 & 0xE1 is 0xE1.
    std::uint8_t mask = 0xFF;
};

// The watchdog reset into the bootloader. Step 3 writes what 0x0606 read, ORed with 0xE1.
constexpr SequenceStep kEnterSequence[] = {{0x0201, 0xE0}, {0x0600, 0x48}, {0x0606, 0xE1, 0xE1},
                                           {0x0605, 0xE0}, {0x0604, 0x00}, {0x0603, 0x0C},
                                           {0x0602, 0x00}, {0x0601, 0x03}, {0x0600, 0x03}};
// The reset back into the application; 0x0602 is not part of it.
constexpr SequenceStep kExitSequence[] = {{0x0201, 0x00}, {0x0606, 0x00}, {0x0605, 0x01},
                                          {0x0604, 0x01}, {0x0603, 0x0A}, {0x0601, 0x03},
                                          {0x0600, 0x03}};
// The value matters as well as the register: the entry sequence also writes 0x48 to 0x0600, and
// that write must not end the sequence.
constexpr std::uint8_t kResetTrigger = 0x03;
// Zero-based position of the 0x0606 write in kEnterSequence. CheckEntryRead indexes the recorded
// writes with it, so it has to follow any change to that table.
constexpr std::size_t kEnterModeStatusStep = 2;
constexpr std::uint8_t kEnterModeStatusOr = 0xE1;

template <typename Events, std::size_t N>
bool SequenceMatches(const Events& writes, const SequenceStep (&steps)[N]) {
    // A missing or extra write fails here, which also keeps the indexing below within both lists.
    if (writes.size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (writes[i].address != steps[i].address ||
            (writes[i].value & steps[i].mask) != steps[i].value) {
            return false;
        }
    }
    return true;
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    // The width is a minimum: Hex(0x5, 2) gives "05", while Hex(0x12345, 4) keeps all five digits.
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::uint32_t ClampFlashSize(std::uint32_t size) {
    const std::uint32_t clamped = std::clamp(size, kMinFlashSize, kMaxFlashSize);
    // Rounds up to whole pages, so a size one byte past a page boundary gains a full page and an
    // erase of the last page stays inside the flash.
    return (clamped + kFlashPageSize - 1) / kFlashPageSize * kFlashPageSize;
}

bool InRange(std::uint32_t address, std::size_t length, std::uint32_t base, std::uint32_t size) {
    // The first test keeps the subtraction from wrapping. With base 0x0600 and size 0x10, two
    // bytes at 0x060E fit (14 + 2 = 16) and three do not.
    return address >= base && address - base + length <= size;
}

}  // namespace

SimController::SimController(const DeviceConfig& config, const Timing& timing, Clock& clock)
    : m_config(config),
      m_timing(timing),
      m_clock(clock),
      m_mode(config.mode),
      m_port(config.port.value_or("")) {
    LoadFlash();
    ResetRegisters();
    m_watchdog[kRegTarget - kRegWatchdogFirst] = 0x00;
}

void SimController::LoadFlash() {
    // The flash starts out erased, so an image shorter than the flash leaves the rest at
    // kErasedByte.
    m_flash.assign(ClampFlashSize(m_config.flash_size), kErasedByte);
    if (m_config.firmware) {
        const FileContents image = ReadRegularFile(*m_config.firmware, m_flash.size());
        if (!image.Ok()) {
            // An unreadable image does not stop construction; it is only noted as a violation.
            Violation("firmware image " + m_config.firmware->string() + " could not be read");
        }
        std::copy_n(image.bytes.begin(), std::min(image.bytes.size(), m_flash.size()),
                    m_flash.begin());
    }
    // A configured identity wins even over the one in a firmware image. The default is used only
    // for an application-mode controller that has neither.
    std::array<std::uint8_t, kIdentitySize> identity = kDefaultIdentity;
    if (m_config.identity) {
        identity = m_config.identity->bytes;
    } else if (m_config.firmware || m_config.mode != ControllerMode::Application) {
        return;  // the image (or the blank flash of a bootloader controller) says it all
    }
    std::copy(identity.begin(), identity.end(), m_flash.begin() + kIdentityFlashAddress);
}

// ---- transfers ------------------------------------------------------------------------

ControlResult SimController::HandleControl(const usb::SetupPacket& setup,
                                           std::span<std::uint8_t> data) {
    if (!m_onBus) return {false, ControlStatus::OffBus, 0};
    CompleteDueBuffers();
    const FaultRule* rule = MatchFault(setup);
    const std::optional<FaultRule::Effect> fault =
        rule != nullptr ? std::optional(rule->effect) : std::nullopt;
    if (fault == FaultRule::Effect::Fail) return {false, ControlStatus::Failed, 0};
    if (fault == FaultRule::Effect::Disconnect) {
        Unplug();
        return {false, ControlStatus::OffBus, 0};
    }
    if (fault == FaultRule::Effect::Replug) {
        Replug(m_config.replug_port);
        return {false, ControlStatus::OffBus, 0};
    }
    const bool handled = FramingValid(setup, data.size()) && Dispatch(setup, data);
    if (fault == FaultRule::Effect::LostAck) return {false, ControlStatus::LostAck, 0};
    if (fault == FaultRule::Effect::Busy) {
        for (Buffer& buffer : m_buffers) buffer.busyForever = true;
    }
    if (!handled) return {false, ControlStatus::Stall, 0};
    return {true, ControlStatus::Ack, static_cast<std::uint32_t>(data.size())};
}

const FaultRule* SimController::MatchFault(const usb::SetupPacket& setup) {
    m_faultHits.resize(m_config.faults.size(), 0);
    const std::uint32_t address = (std::uint32_t{setup.wValue} << 16) | setup.wIndex;
    const bool read = setup.IsDeviceToHost();
    const FaultRule* matched = nullptr;
    for (std::size_t i = 0; i < m_config.faults.size(); ++i) {
        const FaultRule& rule = m_config.faults[i];
        if ((rule.op == FaultRule::Op::Read && !read) ||
            (rule.op == FaultRule::Op::Write && read) ||
            (rule.address && *rule.address != address)) {
            continue;
        }
        const std::int64_t hit = ++m_faultHits[i];
        const bool active =
            hit >= rule.nth && (rule.count < 0 || hit < std::int64_t{rule.nth} + rule.count);
        if (active && matched == nullptr) matched = &rule;
    }
    return matched;
}

bool SimController::FramingValid(const usb::SetupPacket& setup, std::size_t dataSize) const {
    // Direction and request code have to agree. A zero length is refused below, so the register
    // functions are not handed empty data from here.
    const bool read =
        setup.bmRequestType == usb::kRequestTypeRead && setup.bRequest == usb::kRequestRead;
    const bool write =
        setup.bmRequestType == usb::kRequestTypeWrite && setup.bRequest == usb::kRequestWrite;
    // Every register lies below 0x10000, so the high half of the address is always zero.
    return (read || write) && setup.wValue == 0 && setup.wLength != 0 && setup.wLength == dataSize;
}

bool SimController::Dispatch(const usb::SetupPacket& setup, std::span<std::uint8_t> data) {
    if (setup.IsDeviceToHost()) return ReadRegisters(setup.wIndex, data);
    return WriteRegisters(setup.wIndex, data);
}

bool SimController::ReadRegisters(std::uint16_t address, std::span<std::uint8_t> data) {
    // The whole read must lie inside the identity block, but it may start anywhere in it and be
    // shorter than the block.
    if (InRange(address, data.size(), kRegIdentity, kIdentitySize)) {
        const IdentityBlock identity = Identity();
        std::copy_n(identity.bytes.begin() + (address - kRegIdentity), data.size(), data.begin());
        return true;
    }
    if (const int index = BufferOf(address, kRegBufferData, kBufferDataSize); index >= 0) {
        const std::uint16_t offset = address - kRegBufferData - index * kBufferStride;
        // BufferOf only looked at the first byte, so the end of the read is checked here. A read
        // running past the data area stalls instead of spilling into what follows.
        if (offset + data.size() > kBufferDataSize) return false;
        std::copy_n(m_buffers[index].data.begin() + offset, data.size(), data.begin());
        return true;
    }
    if (data.size() != 1) return false;
    const std::optional<std::uint8_t> value = ReadByteRegister(address);
    // Only a read by the host is noted. PeekRegister goes straight to ReadByteRegister and leaves
    // the order checks alone.
    if (value && address == kRegModeStatus) NoteModeStatusRead(*value);
    if (value) data[0] = *value;
    return value.has_value();
}

bool SimController::WriteRegisters(std::uint16_t address, std::span<const std::uint8_t> data) {
    if (const int index = BufferOf(address, kRegBufferData, kBufferDataSize); index >= 0) {
        const std::uint16_t offset = address - kRegBufferData - index * kBufferStride;
        if (offset + data.size() > kBufferDataSize) return false;
        WriteBufferData(index, offset, data);
        return true;
    }
    // A size of 1 accepts only the first address of a command area. The command must arrive as one
    // whole block, and a partial one stalls.
    if (const int index = BufferOf(address, kRegBufferCommand, 1); index >= 0) {
        if (data.size() != kCommandSize) return false;
        RunCommand(index, data);
        return true;
    }
    return data.size() == 1 && WriteByteRegister(address, data[0]);
}

int SimController::BufferOf(std::uint16_t address, std::uint16_t base, std::uint16_t size) {
    for (int index = 0; index < kBufferCount; ++index) {
        // The buffers' register areas repeat every kBufferStride bytes, so buffer 1 is tested at
        // base + kBufferStride. Only the one byte at address is tested; callers check the length.
        if (InRange(address, 1, base + index * kBufferStride, size)) return index;
    }
    return -1;
}

// ---- single-byte registers --------------------------------------------------------------

std::optional<std::uint8_t> SimController::ReadByteRegister(std::uint16_t address) const {
    if (address == kRegBootControl) return m_bootControl;
    if (address >= kRegWatchdogFirst && address <= kRegWatchdogLast) {
        const std::uint8_t value = m_watchdog[address - kRegWatchdogFirst];
        // A non-target controller did not come through our entry sequence.
        if (address == kRegTarget && m_mode == ControllerMode::Bootloader && m_config.not_target &&
            value == kTargetMarker) {
            return kNotTargetValue;
        }
        return value;
    }
    for (int i = 0; i < 3; ++i) {
        if (address == kRegWriteProtect[i]) return m_writeProtect[i];
    }
    if (const int index = BufferOf(address, kRegBufferStatus, 1); index >= 0) {
        // A dropped command's last byte wrote the status 0x00 and nothing rewrites it.
        if (m_buffers[index].commandDropped) return std::uint8_t{0x00};
        // Readiness is worked out from the clock at the moment of the read, so no event has to
        // fire when a command finishes.
        return StatusByte(index, BufferReady(m_buffers[index], m_clock.NowUs()));
    }
    // No value means no such register, which the host sees as a stall.
    return std::nullopt;
}

bool SimController::WriteByteRegister(std::uint16_t address, std::uint8_t value) {
    if (address == kRegBootControl ||
        (address >= kRegWatchdogFirst && address <= kRegWatchdogLast)) {
        if (address == kRegBootControl) {
            m_bootControl = value;
        } else {
            m_watchdog[address - kRegWatchdogFirst] = value;
        }
        // The value is stored first because 0x0605 has to survive the reset that a later write
        // triggers. Every write in this group is tracked, so a stray one between the steps spoils
        // the sequence.
        TrackResetWrite(address, value);
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        if (address == kRegWriteProtect[i]) {
            // These writes are not tracked and may fall between the steps of a reset sequence
            // without breaking it.
            m_writeProtect[i] = value;
            return true;
        }
    }
    return false;
}

// ---- reset sequences --------------------------------------------------------------------

// Both sequences open with a write to 0x0201 and end with 0x0600 = 0x03; only a sequence
// written exactly as the chip expects it triggers the watchdog reset.
void SimController::TrackResetWrite(std::uint16_t address, std::uint8_t value) {
    // A write to 0x0201 starts a new attempt, and whatever was collected before it is forgotten.
    if (address == kRegBootControl) {
        m_resetWrites.clear();
        NoteSequenceStart();
    }
    m_resetWrites.push_back({address, value});
    // 0x0600 = 0x48 is collected like any other step; only 0x0600 = 0x03 leads to the comparison
    // below.
    if (address != kRegWatchdogControl || value != kResetTrigger) return;
    if (SequenceMatches(m_resetWrites, kEnterSequence)) {
        // Must run while the recorded writes are still there. A wrong order of reads is noted as a
        // violation but does not hold back the reset.
        CheckEntryRead();
        StartReset(ControllerMode::Bootloader);
    } else if (SequenceMatches(m_resetWrites, kExitSequence)) {
        // Without a valid identity marker in flash there is no application to start, so the
        // controller comes back in the bootloader again.
        StartReset(FlashIdentityValid() ? ControllerMode::Application : ControllerMode::Bootloader);
    } else {
        std::string writes;
        for (const WriteEvent& write : m_resetWrites) {
            writes.append(" ")
                .append(Hex(write.address, 4))
                .append("=")
                .append(Hex(write.value, 2));
        }
        Violation("reset sequence not recognised, no reset:" + writes);
    }
    m_resetWrites.clear();
}

void SimController::StartReset(ControllerMode mode) {
    m_onBus = false;
    m_pending.reset();
    if (m_config.reappear) {
        m_pending = Reenumeration{mode, m_clock.NowUs() + std::uint64_t{RestartMs()} * 1000};
    }
}

// Read at every reset, so a test can make a controller quicker once its first restart is
// over (as when the host's driver is bound for good).
std::uint32_t SimController::RestartMs() const {
    return m_config.reenumerate_ms.value_or(m_timing.reenumerate_ms);
}

void SimController::CompleteReenumeration() {
    if (!m_pending) return;
    if (m_pending->powerOn) {
        PowerOn();
        return;
    }
    m_mode = m_pending->mode;
    m_pending.reset();
    ResetRegisters();
    m_onBus = true;
    ++m_generation;
}

void SimController::PowerOn() {
    m_pending.reset();
    // Unlike CompleteReenumeration, this drops any pending mode and decides from the flash alone.
    m_mode = FlashIdentityValid() ? ControllerMode::Application : ControllerMode::Bootloader;
    ResetRegisters();
    // Has to follow ResetRegisters, which would otherwise carry the old value through the power
    // cycle.
    m_watchdog[kRegTarget - kRegWatchdogFirst] = 0x00;
    m_onBus = true;
    ++m_generation;
}

void SimController::Unplug() {
    m_onBus = false;
    // Dropping the pending re-enumeration keeps the controller from returning by itself. Flash and
    // registers stay as they are until PowerOn resets the registers.
    m_pending.reset();
}

void SimController::Replug(const std::optional<std::string>& port) {
    Unplug();
    if (port) m_port = *port;
    const std::uint64_t due = m_clock.NowUs() + std::uint64_t{RestartMs()} * 1000;
    m_pending = Reenumeration{m_mode, due, true};
}

// Everything but 0x0605, which is how the application tells its bootloader who sent it.
void SimController::ResetRegisters() {
    const std::uint8_t target = m_watchdog[kRegTarget - kRegWatchdogFirst];
    m_watchdog.fill(0x00);
    m_watchdog[kRegTarget - kRegWatchdogFirst] = target;
    m_watchdog[kRegModeStatus - kRegWatchdogFirst] =
        m_mode == ControllerMode::Bootloader ? kModeStatusBootloader : kModeStatusApplication;
    m_bootControl = 0x00;
    m_writeProtect.fill(kWriteProtectAfterReset);
    // This also frees a buffer stuck after a dropped command and discards a verify whose data had
    // not been delivered.
    for (Buffer& buffer : m_buffers) buffer = Buffer{};
    m_resetWrites.clear();
    // Presets come after the defaults so that they override them, and after the buffers are
    // cleared because a preset may set a buffer's state.
    ApplyRegisterPresets();
    ForgetProtocolOrder();
}

bool SimController::FlashIdentityValid() const {
    // One marker byte decides; the rest of the identity is not examined.
    return m_flash[kIdentityFlashAddress] == IdentityBlock::kValidMarker;
}

IdentityBlock SimController::Identity() const {
    IdentityBlock identity;
    // The bootloader answers the identity read with zeros: it has no product of its own.
    if (m_mode == ControllerMode::Application) {
        std::copy_n(m_flash.begin() + kIdentityFlashAddress, kIdentitySize, identity.bytes.begin());
    }
    return identity;
}

// ---- programming buffers ----------------------------------------------------------------

bool SimController::BufferReady(const Buffer& buffer, std::uint64_t nowUs) const {
    // Ready from the exact microsecond: a command at 1000 with a busy time of 500 is busy at 1499
    // and ready at 1500. never_ready overrides everything else.
    return !m_config.never_ready && !buffer.busyForever && nowUs >= buffer.busyUntilUs;
}

// A verify's read-back lands in the data area only when the buffer turns ready, so a host
// that reads too early gets stale data, as from the chip.
void SimController::CompleteDueBuffers() {
    const std::uint64_t now = m_clock.NowUs();
    for (Buffer& buffer : m_buffers) {
        if (!buffer.pendingVerifyAddress || !BufferReady(buffer, now)) continue;
        for (std::uint8_t i = 0; i < buffer.pendingVerifyLength; ++i) {
            // The flash is read now and not when the command arrived, so an erase or program run
            // through another buffer in the meantime shows in the result. CommandProblem has
            // already bounded the range.
            buffer.data[i] = FlashReadBack(*buffer.pendingVerifyAddress + i);
        }
        // Delivered once only; otherwise the next request would overwrite data the host writes for
        // its next block.
        buffer.pendingVerifyAddress.reset();
    }
}

void SimController::WriteBufferData(int index, std::uint16_t offset,
                                    std::span<const std::uint8_t> data) {
    if (!BufferReady(m_buffers[index], m_clock.NowUs())) {
        // The write is noted but still stored, and a verify that completes later overwrites the
        // bytes it covers.
        Violation("buffer " + std::to_string(index) + ": data written while busy");
    }
    std::copy(data.begin(), data.end(), m_buffers[index].data.begin() + offset);
}

// The command's last byte lands on the status register and writes it 0x00; only a command
// the chip carries out turns it ready again. A dropped one leaves the buffer not ready until
// the next reset.
void SimController::RunCommand(int index, std::span<const std::uint8_t> block) {
    Buffer& buffer = m_buffers[index];
    // Runs before any reason to drop the command is considered, so dropped commands also count in
    // the order of reads and commands.
    CheckErasePassRead(block[7]);
    std::copy_n(block.begin(), buffer.command.size(), buffer.command.begin());
    const std::uint64_t now = m_clock.NowUs();
    if (!BufferReady(buffer, now)) {
        Violation("buffer " + std::to_string(index) + ": command sent while busy, dropped");
        // This also ends the command already in progress as far as the host can see: a pending
        // verify no longer delivers its data.
        buffer.busyForever = true;
        buffer.commandDropped = true;
        return;
    }
    // The address is sent high byte first: 01 20 80 becomes 0x012080. Byte 6 is the length and
    // byte 7 the command code.
    const Command command{
        (std::uint32_t{block[0]} << 16) | (std::uint32_t{block[1]} << 8) | block[2], block[6],
        block[7]};
    if (!CommandAllowed(index, command, block)) {
        buffer.busyForever = true;
        buffer.commandDropped = true;
        return;
    }
    std::uint32_t busyUs = 0;
    if (command.code == kCommandErase) {
        // The flash changes at once and only the ready status is delayed. The same holds for
        // programming, which uses the buffer's data as it stands now.
        Erase(command.address);
        busyUs = m_timing.erase_busy_us;
    } else if (command.code == kCommandProgram) {
        Program(buffer, command);
        busyUs = m_timing.program_busy_us;
    } else {
        // A verify only records what to read; CompleteDueBuffers fetches it once the buffer is
        // ready.
        buffer.pendingVerifyAddress = command.address;
        buffer.pendingVerifyLength = command.length;
        busyUs = m_timing.verify_busy_us;
    }
    // Each buffer has its own deadline, so one can accept a command while another is still busy.
    buffer.busyUntilUs = now + busyUs;
}

std::optional<std::string> SimController::CommandProblem(
    const Command& command, std::span<const std::uint8_t> block) const {
    // The checks run in order and the first problem is the one reported. Erase and Program do no
    // range checks of their own and rely on these.
    const bool erase = command.code == kCommandErase;
    if (m_mode != ControllerMode::Bootloader) return "flash command in application mode";
    if (block[3] != 0 || block[4] != 0 || block[5] != 0 || block[8] != 0) {
        return "reserved command bytes not zero";
    }
    if (!erase && command.code != kCommandProgram && command.code != kCommandVerify) {
        return "unknown command code 0x" + Hex(command.code, 2);
    }
    // An erase must name exactly one page as its length. Program and verify take anything from one
    // byte to a full page.
    if (erase ? command.length != kFlashPageSize
              : command.length == 0 || command.length > kFlashPageSize) {
        return "bad length 0x" + Hex(command.length, 2);
    }
    if (erase && command.address % kFlashPageSize != 0) return "erase address not page aligned";
    // A block that starts 16 bytes before the end of a page may be 16 bytes long but not 17.
    if (!erase && command.address % kFlashPageSize + command.length > kFlashPageSize) {
        return "block crosses a page boundary";
    }
    if (command.address < kApplicationStart) return "address below the application area";
    // A 24-bit address plus a one-byte length cannot overflow 32 bits, so the sum is exact.
    if (command.address + command.length > m_flash.size()) return "address beyond the flash";
    // A verify only reads, so it is let through with the protection on.
    if (command.code != kCommandVerify && !WriteProtectCleared()) return "flash is write-protected";
    return std::nullopt;
}

bool SimController::CommandAllowed(int index, const Command& command,
                                   std::span<const std::uint8_t> block) {
    const std::optional<std::string> problem = CommandProblem(command, block);
    if (!problem) return true;
    Violation("buffer " + std::to_string(index) + ": command 0x" + Hex(command.code, 2) + " at 0x" +
              Hex(command.address, 4) + " ignored: " + *problem);
    return false;
}

void SimController::Erase(std::uint32_t address) {
    // Needs a page-aligned address inside the flash, which CommandProblem has checked.
    std::fill_n(m_flash.begin() + address, kFlashPageSize, kErasedByte);
}

// NOR programming can only clear bits: a block written over unerased flash reads back wrong.
void SimController::Program(const Buffer& buffer, const Command& command) {
    for (std::uint8_t i = 0; i < command.length; ++i) {
        // An erased 0xFF takes 0x5A unchanged, while 0x0F over which 0x5A is programmed ends up as
        // 0x0A.
        m_flash[command.address + i] &= buffer.data[i];
    }
}

std::uint8_t SimController::FlashReadBack(std::uint32_t address) const {
    for (const Corruption& corruption : m_config.corrupt) {
        // The fault lies in the read-back only: m_flash keeps the right value, and neither erasing
        // nor programming again makes the corruption go away. The first entry for an address wins.
        if (corruption.address == address) return corruption.value;
    }
    return m_flash[address];
}

// The write protection stays off only until the next reset, and needs all three registers.
bool SimController::WriteProtectCleared() const {
    return std::all_of(m_writeProtect.begin(), m_writeProtect.end(),
                       [](std::uint8_t value) { return value == kWriteProtectCleared; });
}

// ---- test hooks -------------------------------------------------------------------------

void SimController::PokeRegister(std::uint32_t address, std::uint8_t value) {
    // Pokes bypass reset tracking and the order checks, so a test or preset can set 0x0600 to 0x03
    // without starting a reset.
    if (address > 0xFFFF) return;
    const auto reg = static_cast<std::uint16_t>(address);
    if (const int index = BufferOf(reg, kRegBufferStatus, 1); index >= 0) {
        Buffer& buffer = m_buffers[index];
        // The value itself is not kept. Its ready bit alone decides the state, and later reads
        // return the configured ready or busy byte. Clearing the deadline makes a ready poke take
        // effect at once, unless never_ready is set.
        buffer.busyForever = (value & kStatusReady) == 0;
        buffer.commandDropped = false;
        buffer.busyUntilUs = 0;
        return;
    }
    if (std::uint8_t* byte = BufferByte(reg)) {
        *byte = value;
        return;
    }
    if (reg == kRegBootControl) {
        m_bootControl = value;
    } else if (reg >= kRegWatchdogFirst && reg <= kRegWatchdogLast) {
        m_watchdog[reg - kRegWatchdogFirst] = value;
    } else {
        for (int i = 0; i < 3; ++i) {
            // An address that matches nothing above is ignored without a violation.
            if (reg == kRegWriteProtect[i]) m_writeProtect[i] = value;
        }
    }
}

std::uint8_t SimController::PeekRegister(std::uint32_t address) {
    if (address > 0xFFFF) return 0x00;
    // Delivers due verify data just as a transfer would, so a test sees what the host would read.
    // No fault rule is counted, and it works off the bus too.
    CompleteDueBuffers();
    const auto reg = static_cast<std::uint16_t>(address);
    if (InRange(reg, 1, kRegIdentity, kIdentitySize)) return Identity().bytes[reg - kRegIdentity];
    if (const std::uint8_t* byte = BufferByte(reg)) return *byte;
    // An unmapped address reads as 0x00 here, where a host's transfer would stall.
    return ReadByteRegister(reg).value_or(0x00);
}

// The data-area or command-area byte at address, or nullptr.
std::uint8_t* SimController::BufferByte(std::uint16_t address) {
    if (const int index = BufferOf(address, kRegBufferData, kBufferDataSize); index >= 0) {
        return &m_buffers[index].data[address - kRegBufferData - index * kBufferStride];
    }
    // One byte short of the full command, because the last byte is the status register and is
    // handled separately.
    if (const int index = BufferOf(address, kRegBufferCommand, kCommandSize - 1); index >= 0) {
        return &m_buffers[index].command[address - kRegBufferCommand - index * kBufferStride];
    }
    return nullptr;
}

// ---- order of reads and writes ---------------------------------------------------------

// Both the bootloader entry and an erase pass must read 0x0606 first: the entry writes back
// what it read with bits ORed in, and the erase checks that the bootloader is running.
void SimController::NoteModeStatusRead(std::uint8_t value) {
    // The value serves the entry check and the flag the erase check. They are kept apart because a
    // sequence start uses up the first and any command uses up the second.
    m_modeStatusRead = value;
    m_modeStatusReadSinceCommand = true;
}

void SimController::NoteSequenceStart() {
    m_modeStatusBeforeSequence = m_modeStatusRead;
    // Each entry attempt needs a fresh read. One made after the opening write to 0x0201 counts for
    // the next attempt and not for this one.
    m_modeStatusRead.reset();
}

void SimController::CheckEntryRead() {
    if (!m_modeStatusBeforeSequence) {
        Violation("bootloader entry without a prior read of 0x0606");
        return;
    }
    // The index is valid because this runs only after the recorded writes have matched
    // kEnterSequence.
    const std::uint8_t written = m_resetWrites[kEnterModeStatusStep].value;
    // After reading 0x10 the host must write 0xF1. The sequence's mask would also let 0xF3
    // through, and this comparison catches that.
    const auto expected =
        static_cast<std::uint8_t>(*m_modeStatusBeforeSequence | kEnterModeStatusOr);
    if (written != expected) {
        Violation("bootloader entry wrote 0x0606=" + Hex(written, 2) + ", not the value read (" +
                  Hex(*m_modeStatusBeforeSequence, 2) + ") ORed with E1");
    }
}

// An erase pass starts with the first erase command after any other command or a reset.
void SimController::CheckErasePassRead(std::uint8_t code) {
    // In erase, erase, program, erase the second needs no new read of 0x0606, but the last one
    // does.
    if (code == kCommandErase && m_lastCommand != kCommandErase && !m_modeStatusReadSinceCommand)
        Violation("erase pass without a prior read of 0x0606");
    // Cleared by every command, so the read has to come after the previous command and before the
    // first erase.
    m_modeStatusReadSinceCommand = false;
    m_lastCommand = code;
}

void SimController::ForgetProtocolOrder() {
    m_modeStatusRead.reset();
    m_modeStatusBeforeSequence.reset();
    // A read made before the reset says nothing about the mode the controller is in afterwards, so
    // it must not count.
    m_modeStatusReadSinceCommand = false;
    m_lastCommand = 0;
}

void SimController::ApplyRegisterPresets() {
    const auto& presets = m_mode == ControllerMode::Application ? m_config.registers.application
                                                                : m_config.registers.bootloader;
    for (const auto& [address, value] : presets) {
        // 0x0605 has to survive a reset, and a preset would overwrite it each time.
        if (address != kRegTarget) PokeRegister(address, value);
    }
}

std::uint8_t SimController::StatusByte(int index, bool ready) const {
    const auto buffer = static_cast<std::size_t>(index);
    // Each buffer has its own pair of configured bytes, so a scenario can give two buffers
    // different status values.
    return ready ? m_config.status.ready[buffer] : m_config.status.busy[buffer];
}

void SimController::Violation(std::string text) {
    // Violations only collect and do not fail the transfer themselves. A reset or PowerOn leaves
    // the list as it is.
    m_violations.push_back(std::move(text));
}

}  // namespace tavelin::sim
