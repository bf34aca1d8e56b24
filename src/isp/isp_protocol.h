// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavelin::isp {

// Results of the ISP operations.
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;
inline constexpr int kRefused = -2;

// Watchdog and reset registers, and the register that tells the bootloader to stay.
inline constexpr std::uint32_t kRegBootSelect = 0x0201;
inline constexpr std::uint32_t kRegWatchdog0 = 0x0600;
inline constexpr std::uint32_t kRegWatchdog1 = 0x0601;
inline constexpr std::uint32_t kRegWatchdog2 = 0x0602;
inline constexpr std::uint32_t kRegWatchdog3 = 0x0603;
inline constexpr std::uint32_t kRegWatchdog4 = 0x0604;
inline constexpr std::uint32_t kRegWatchdog5 = 0x0605;  // also the target mark
inline constexpr std::uint32_t kRegWatchdog6 = 0x0606;

// Flash write-protection registers, cleared before erasing.
inline constexpr std::array<std::uint32_t, 3> kRegWriteProtect = {0x0444, 0x044C, 0x0454};
inline constexpr std::uint8_t kWriteProtectOff = 0x00;

// The value EnterBLCode leaves in the target-mark register; a bootloader device holding it
// is the one this tool sent there.
inline constexpr std::uint8_t kTargetMark = 0xE0;
inline constexpr std::uint8_t kEnterResetOr = 0xE1;         // ORed into 0x0606 on entry
inline constexpr std::uint8_t kBootloaderReadyBits = 0x07;  // 0x0606 in the bootloader

struct RegWrite {
    std::uint32_t reg;
    std::uint8_t value;
};

// The watchdog reset into the bootloader; the third value is kEnterResetOr ORed into the
// register's current value, so it is filled in at run time.
inline constexpr std::array<RegWrite, 9> kEnterSequence = {{
    {kRegBootSelect, 0xE0},
    {kRegWatchdog0, 0x48},
    {kRegWatchdog6, 0x00},
    {kRegWatchdog5, kTargetMark},
    {kRegWatchdog4, 0x00},
    {kRegWatchdog3, 0x0C},
    {kRegWatchdog2, 0x00},
    {kRegWatchdog1, 0x03},
    {kRegWatchdog0, 0x03},
}};
inline constexpr std::size_t kEnterOredStep = 2;

// The reset from the bootloader back into the application; 0x0602 is left alone.
inline constexpr std::array<RegWrite, 7> kExitSequence = {{
    {kRegBootSelect, 0x00},
    {kRegWatchdog6, 0x00},
    {kRegWatchdog5, 0x01},
    {kRegWatchdog4, 0x01},
    {kRegWatchdog3, 0x0A},
    {kRegWatchdog1, 0x03},
    {kRegWatchdog0, 0x03},
}};

// The two programming buffers; buffer 1 sits 0x100 above buffer 0.
inline constexpr std::uint32_t kBufferData0 = 0xF000;
inline constexpr std::uint32_t kBufferCommand0 = 0xF0F1;
inline constexpr std::uint32_t kBufferStatus0 = 0xF0F9;
inline constexpr std::uint32_t kBufferStride = 0x100;
inline constexpr std::uint8_t kBufferReadyBit = 0x02;

inline constexpr std::uint8_t kCmdErase = 0x11;
inline constexpr std::uint8_t kCmdProgram = 0x20;
inline constexpr std::uint8_t kCmdVerify = 0x30;

// Flash geometry: the application area starts at 0x1800 and image offset equals address.
inline constexpr std::int32_t kBlockSize = 0x80;
inline constexpr std::int32_t kAppAreaStart = 0x1800;
// A command block carries 24 address bits: no image may end beyond this address, or its
// last blocks would wrap onto the bootloader at the bottom of flash.
inline constexpr std::int64_t kFlashAddressLimit = 0x1000000;

inline constexpr std::uint32_t kGetFreeRamTimeoutMs = 2000;
inline constexpr std::uint32_t kVerifyStatusTimeoutMs = 2000;
inline constexpr std::uint32_t kVerifyStatusPollMs = 1;
inline constexpr std::uint32_t kReScanSettleMs = 512;
inline constexpr int kReScanAttempts = 10;

// The image file: identity block at 0x2040; only a file longer than 0x2045 bytes is taken
// as carrying one.
inline constexpr std::int32_t kImageIdentityOffset = 0x2040;
inline constexpr std::int32_t kImageIdentityMinLength = 0x2045 + 1;

}  // namespace tavelin::isp
