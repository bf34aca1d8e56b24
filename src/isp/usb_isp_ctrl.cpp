// SPDX-License-Identifier: Apache-2.0
#include "isp/usb_isp_ctrl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "isp/command_block.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"
#include "isp/product_table.h"
#include "usb/interface_classes.h"

namespace tavelin {

using namespace isp;

namespace {

// A marked block whose product code is not in the table counts as unsupported too. The marker is
// tested first, so the table is not searched for a block without one.
bool IsSupported(const IdentityBlock& block) {
    return block.HasValidMarker() && FindProduct(block.ProductCode()) != nullptr;
}

bool IsReady(std::uint8_t status) {
    return (status & kBufferReadyBit) != 0;
}

// Puts the byte itself into the text, not its digits: 0x41 shows as "A", and 0x00 becomes a NUL
// inside a string of length 1.
std::string RawChar(std::uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

// Lower-case digits without prefix or leading zeros, so 0x0A gives "a"; callers add the "0x".
// Sixteen characters leave ample room for the eight digits of a 32-bit value.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Expects 0 or 1, the two values m_buffer can hold. The -1 that GetFreeRam returns on failure must
// not get here, as it would give an address one stride below the first buffer.
std::uint32_t DataArea(int buffer) {
    return kBufferData0 + buffer * kBufferStride;
}
std::uint32_t CommandArea(int buffer) {
    return kBufferCommand0 + buffer * kBufferStride;
}
std::uint32_t StatusRegister(int buffer) {
    return kBufferStatus0 + buffer * kBufferStride;
}

}  // namespace

// The clock, progress bar and message pump are borrowed, not owned, so they must outlive this
// object. The debug channel goes to the base class, while the methods here write to the trace
// channel.
UsbISPCtrl::UsbISPCtrl(usb::UsbPlatform& platform, Clock& clock, Diagnostics diagnostics,
                       ProgressBar& progress, MessagePump& pump)
    : OrvWinUsbCtrl(platform, diagnostics.debug),
      m_pProgress(&progress),
      m_clock(clock),
      m_trace(diagnostics.trace),
      m_pump(pump) {}

UsbISPCtrl::~UsbISPCtrl() = default;

int UsbISPCtrl::ScanDevice() {
    m_nDeviceCount = ScanWinUsbDevice(usb::AppInterfaceClass);
    if (m_nDeviceCount <= 0) {
        m_nDeviceCount = 0;
        return 0;
    }
    // Removing keeps the index where it is, so two unsupported neighbours both go.
    for (std::int32_t i = 0; i < m_nDeviceCount;) {
        if (IsSupported(m_IdentityBlocks[i])) {
            ++i;
            continue;
        }
        if (m_onUnsupported) m_onUnsupported(m_IdentityBlocks[i]);
        m_IdentityBlocks.erase(m_IdentityBlocks.begin() + i);
        m_DevicePaths.erase(m_DevicePaths.begin() + i);
        m_DevicePorts.erase(m_DevicePorts.begin() + i);
        --m_nDeviceCount;
    }
    return m_nDeviceCount;
}

int UsbISPCtrl::ReScanBLDevice() {
    // The settling time is spent once, before the first attempt; the attempts themselves follow
    // each other without a pause. Unlike ScanDevice, nothing is filtered by product here.
    m_clock.SleepMs(kReScanSettleMs);
    for (int attempt = 0; attempt < kReScanAttempts; ++attempt) {
        m_nDeviceCount = ScanWinUsbDevice(usb::BLInterfaceClass);
        if (m_nDeviceCount > 0) return m_nDeviceCount;
    }
    m_trace.Write("ReScanBLDevice=>Retry Connect to BL FAIL \n");
    return 0;
}

int UsbISPCtrl::EnterBLCode() {
    std::uint8_t current = 0;
    // Read before the sequence starts, because one step writes these bits back with more set.
    // Without the old value that step could clear bits it should keep.
    if (!ReadByte(kRegWatchdog6, current)) {
        m_trace.Write("EnterBLCode=>ReadRegs FAIL \n");
        return kFailed;
    }
    // Every write goes out even after a failure: a partial sequence is no worse than a
    // stopped one, and the caller treats both the same.
    bool allSent = true;
    for (std::size_t step = 0; step < kEnterSequence.size(); ++step) {
        const RegWrite& write = kEnterSequence[step];
        // At step kEnterOredStep the table's own value is ignored and the value read above, with
        // kEnterResetOr added, is sent instead.
        const std::uint8_t value = step == kEnterOredStep
                                       ? static_cast<std::uint8_t>(current | kEnterResetOr)
                                       : write.value;
        // WriteByte stands left of && so that it still runs once allSent is false; swapped, the
        // first failure would skip the remaining writes.
        allSent = WriteByte(write.reg, value) && allSent;
    }
    if (!allSent) {
        m_trace.Write("EnterBLCode=>WDTReset WriteRegs FAIL \n");
        return kFailed;
    }
    m_trace.Write("EnterBLCode=> Done \n");
    return kOk;
}

int UsbISPCtrl::ConfirmTargetDevice() {
    std::uint8_t mark = 0;
    if (!ReadByte(kRegWatchdog5, mark)) {
        m_trace.Write("ConfirmTargetDevice=>ReadRegs() FAIL \n");
        return kFailed;
    }
    // A mark that was read but differs gives kRefused, which lets the caller tell a wrong device
    // from a failed transfer (kFailed).
    if (mark == kTargetMark) return kOk;
    m_trace.Write("ConfirmTargetDevice=>This device is Not Target Device\n");
    return kRefused;
}

// Polls both status registers without sleeping until one is ready. On success the choice is stored
// in m_buffer, which SendCommand, ProgramBlock and VerifyBlock then use, so call this before each
// of them. On failure m_buffer keeps its old value.
int UsbISPCtrl::GetFreeRam() {
    const std::uint32_t start = m_clock.TickCountMs();
    std::uint8_t status0 = 0;
    std::uint8_t status1 = 0;
    for (;;) {
        const bool read0 = ReadByte(StatusRegister(0), status0);
        const bool read1 = ReadByte(StatusRegister(1), status1);
        if (!read0 || !read1) {
            m_trace.Write("GetRdyBuffer=>ReadRegs() FAIL \n");
            return kFailed;
        }
        if (IsReady(status0) || IsReady(status1)) break;
        // With 32-bit ticks the unsigned difference survives a counter wrap: from 0xFFFFFF00 to
        // 0x00000100 it is 0x200, or 512 ms. The ready test comes first, so a buffer that turns
        // ready in the last round still counts.
        if (m_clock.TickCountMs() - start >= kGetFreeRamTimeoutMs) break;
    }
    if (IsReady(status0) || IsReady(status1)) {
        m_buffer = IsReady(status0) ? 0 : 1;  // buffer 0 wins when both are ready
        return m_buffer;
    }
    m_trace.Write("GetFreeRam()Error buf0sts " + RawChar(status0) + "buf1sts " + RawChar(status1) +
                  "\n");
    return kFailed;
}

// Writes to each protect register even if an earlier write failed. The trace text names
// FlashPageErase because that is the caller.
int UsbISPCtrl::ClearWriteProtection() {
    bool allSent = true;
    for (const std::uint32_t reg : kRegWriteProtect)
        allSent = WriteByte(reg, kWriteProtectOff) && allSent;
    if (allSent) return kOk;
    m_trace.Write("FlashPageErase=>Clear W-P FAIL \n");
    return kFailed;
}

int UsbISPCtrl::FlashPageErase() {
    std::uint8_t state = 0;
    if (!ReadByte(kRegWatchdog6, state)) {
        m_trace.Write("Chk EnterBLCode=>ReadRegs FAIL \n");
        return kFailed;
    }
    // All bits of the mask must be set; further bits in the register do not matter.
    if ((state & kBootloaderReadyBits) != kBootloaderReadyBits) {
        // Only reported: the erase is tried anyway.
        m_trace.Write("Chk EnterBLCode=>reg_0606(" + RawChar(state) + ") != 0x07 FAIL \n");
    }
    if (ClearWriteProtection() != kOk) return kFailed;
    // Comes after the protection writes, so a refused image has already had them sent. An image of
    // exactly kAppAreaStart bytes passes, and the loop below then does nothing.
    if (m_nBinLength < kAppAreaStart) return kRefused;
    StartProgress();
    // Erase never waits for its own command: the next GetFreeRam does, so the controller
    // erases one page while the host queues the next in the other buffer.
    for (Block block{kAppAreaStart, AppAreaLength()}; block.length > 0;) {
        if (GetFreeRam() < 0) return kFailed;
        // Always a full block, even where the image ends inside it. For two blocks and one byte,
        // three pages are erased and length ends at 1 - kBlockSize; it has to be signed for the
        // loop to stop.
        if (!SendCommand({block.address, kBlockSize}, kCmdErase)) {
            m_trace.Write("FlashPageErase=>WriteRegs FAIL \n");
            return kFailed;
        }
        block.address += kBlockSize;
        block.length -= kBlockSize;
        EndBlock();
    }
    return kOk;
}

// Returns once the last command is sent, not once the controller has carried it out. As in the
// erase pass, waiting is left to the next GetFreeRam.
int UsbISPCtrl::FlashProgram() {
    if (m_nBinLength < kAppAreaStart) return kRefused;
    StartProgress();
    for (Block rest{kAppAreaStart, AppAreaLength()}; rest.length > 0;) {
        if (GetFreeRam() < 0) return kFailed;
        // The last block may be short: a rest of kBlockSize + 4 bytes is sent as kBlockSize and
        // then 4.
        const Block block{rest.address, std::min(rest.length, kBlockSize)};
        if (ProgramBlock(block) != kOk) return kFailed;
        rest.address += block.length;
        rest.length -= block.length;
        EndBlock();
    }
    return kOk;
}

// The block must lie inside the image and be no longer than kBlockSize, or the copy would overrun.
// The flash address doubles as the offset into the image, so byte 0 of the file belongs to address
// 0.
int UsbISPCtrl::ProgramBlock(Block block) {
    std::array<std::uint8_t, kBlockSize> staging{};
    std::copy_n(m_pBinData.get() + block.address, block.length, staging.begin());
    // The data has to be in the buffer before the command that tells the controller to use it.
    const bool dataSent = WriteRegs(DataArea(m_buffer), staging.data(), block.length) == 1;
    const bool commandSent = SendCommand(block, kCmdProgram);
    if (dataSent && commandSent) return kOk;
    m_trace.Write("FlashProgram=>WriteRegs FAIL \n");
    return kFailed;
}

int UsbISPCtrl::FlashVerify() {
    if (m_nBinLength < kAppAreaStart) return kRefused;
    StartProgress();
    for (Block rest{kAppAreaStart, AppAreaLength()}; rest.length > 0;) {
        if (GetFreeRam() < 0) return kFailed;
        const Block block{rest.address, std::min(rest.length, kBlockSize)};
        // Unlike the other passes, this one waits for its own command, since the read-back is
        // needed before the next block. The first difference ends the pass.
        if (VerifyBlock(block) != kOk) return kFailed;
        rest.address += block.length;
        rest.length -= block.length;
        EndBlock();
    }
    m_pProgress->SetPos(AppAreaLength());  // a verified image leaves the bar full
    return kOk;
}

int UsbISPCtrl::FlashRead(std::uint32_t address, std::span<std::uint8_t> out) {
    const bool whole = address % kBlockSize == 0 && out.size() % kBlockSize == 0;
    const bool inside = address >= kAppAreaStart &&
                        address + out.size() <= static_cast<std::uint64_t>(kFlashAddressLimit);
    if (!whole || !inside) return kRefused;
    m_pProgress->SetRange(0, static_cast<int>(out.size()));
    m_pProgress->SetStep(kBlockSize);
    for (std::size_t done = 0; done < out.size(); done += kBlockSize) {
        if (GetFreeRam() < 0) return kFailed;
        const Block block{address + static_cast<std::uint32_t>(done), kBlockSize};
        if (ReadBackBlock(block, "FlashRead", out.subspan(done).first<kBlockSize>()) != kOk)
            return kFailed;
        EndBlock();
    }
    return kOk;
}

int UsbISPCtrl::VerifyBlock(Block block) {
    std::array<std::uint8_t, kBlockSize> readBack{};
    if (ReadBackBlock(block, "FlashVerify", readBack) != kOk) return kFailed;
    const std::uint8_t* expected = m_pBinData.get() + block.address;
    const auto [read, image] =
        std::mismatch(readBack.begin(), readBack.begin() + block.length, expected);
    if (image == expected + block.length) return kOk;
    const auto offset = static_cast<unsigned>(image - expected);
    m_trace.Write("FlashVerify=>Error @0x" + Hex(block.address + offset) + " Read:0x" + Hex(*read) +
                  " expert:0x" + Hex(*image) + "\n");
    return kFailed;
}

// The whole data area is read, whatever the block length.
int UsbISPCtrl::ReadBackBlock(Block block, const char* operation,
                              std::span<std::uint8_t, kBlockSize> readBack) {
    const std::string name = operation;
    if (!SendCommand(block, kCmdVerify)) {
        m_trace.Write(name + "=>WriteRegs FAIL \n");
        return kFailed;
    }
    if (WaitVerifyStatus(operation) != kOk) return kFailed;
    if (ReadRegs(DataArea(m_buffer), readBack.data(), kBlockSize) != 1) {
        m_trace.Write(name + "=>ReadRegs FAIL \n");
        return kFailed;
    }
    return kOk;
}

// A read-back that never turns ready fails the pass: the data area then still holds whatever
// an earlier command left there (0xFF padding, say), and comparing that would call a block
// verified that the controller never read back, for instance one it dropped.
int UsbISPCtrl::WaitVerifyStatus(const char* operation) {
    const std::string name = operation;
    const std::uint32_t start = m_clock.TickCountMs();
    std::uint8_t status = 0;
    while (!IsReady(status)) {
        if (!ReadByte(StatusRegister(m_buffer), status)) {
            m_trace.Write(name + "=>ReadRegs FAIL \n");
            return kFailed;
        }
        m_clock.SleepMs(kVerifyStatusPollMs);
        if (!IsReady(status) && m_clock.TickCountMs() - start >= kVerifyStatusTimeoutMs) {
            m_trace.Write(name + "=>Wait read-back ready FAIL \n");
            return kFailed;
        }
    }
    return kOk;
}

int UsbISPCtrl::ExitBLCode() {
    // Waits until a buffer is free before the reset sequence starts.
    if (GetFreeRam() < 0) return kFailed;
    std::array<bool, kExitSequence.size()> sent{};
    for (std::size_t step = 0; step < kExitSequence.size(); ++step)
        sent[step] = WriteByte(kExitSequence[step].reg, kExitSequence[step].value);
    if (std::all_of(sent.begin(), sent.end(), [](bool ok) { return ok; })) return kOk;
    const bool firstTwo = sent[0] && sent[1];
    const bool firstFour = firstTwo && sent[2] && sent[3];
    m_trace.Write("ExitBLCode=>CMD Reset WriteRegs FAIL \n");
    // The first digit stands for writes 1 and 2, the second for writes 1 to 4, and "00" is fixed.
    // If only the third write fails, the text is "1000".
    m_trace.Write(std::string(firstTwo ? "1" : "0") + (firstFour ? "1" : "0") + "00\n");
    return kFailed;
}

// The image held so far stays when the file cannot be opened; once it can, that image goes
// before the new one is read, so that no two are held at once. A file that then cannot be read
// to its end leaves no image.
std::int32_t UsbISPCtrl::LoadBinFile(const std::filesystem::path& path) {
    ImageFileReader file(path);
    if (file.Status() != FileReadStatus::Ok) return kLoadFailed;
    m_pBinData.reset();
    m_nBinLength = 0;
    m_pBinData = file.ReadAll();
    if (m_pBinData == nullptr) return kLoadFailed;
    m_nBinLength = static_cast<std::int32_t>(file.Length());
    return kLoadOk;
}

bool UsbISPCtrl::ReadByte(std::uint32_t reg, std::uint8_t& value) {
    return ReadRegs(reg, &value, 1) == 1;
}

bool UsbISPCtrl::WriteByte(std::uint32_t reg, std::uint8_t value) {
    return WriteRegs(reg, &value, 1) == 1;
}

// Goes to the command area of m_buffer. The length travels in one byte, so a block must stay below
// 256 bytes.
bool UsbISPCtrl::SendCommand(Block block, std::uint8_t command) {
    const CommandBlock cmd{block.address, static_cast<std::uint8_t>(block.length), command};
    const auto bytes = cmd.ToBytes();
    return WriteRegs(CommandArea(m_buffer), bytes.data(), CommandBlock::kSize) == 1;
}

// The range is in bytes and the step is one block, which is why EndBlock steps once per block.
void UsbISPCtrl::StartProgress() {
    // The full count: the bar's range is not limited to 16 bits here.
    m_pProgress->SetRange(0, AppAreaLength());
    m_pProgress->SetStep(kBlockSize);
}

// Anything the pump dispatches runs in the middle of a pass, so it must not load another image or
// start another pass.
void UsbISPCtrl::EndBlock() {
    m_pump.PumpOne();
    m_pProgress->StepIt();
}

// Negative for an image shorter than kAppAreaStart; the passes check for that before they call it.
std::int32_t UsbISPCtrl::AppAreaLength() const {
    return m_nBinLength - kAppAreaStart;
}

}  // namespace tavelin
