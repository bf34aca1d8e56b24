// SPDX-License-Identifier: Apache-2.0
#pragma once

// The protocol as the wire-conformance checker knows it: registers, values and waits, and
// the few rules in which this host deliberately goes beyond the plain protocol. Written
// from the protocol description, not from src/isp, so that a mistake there is not copied.

#include <array>
#include <cstdint>

namespace tavelin::testing::wire {

// Registers (16-bit addresses; the high half of every address is zero).
inline constexpr std::uint16_t kRegIdentity = 0xB500;
inline constexpr std::uint16_t kIdentityLength = 5;
inline constexpr std::uint16_t kRegBootSelect = 0x0201;
inline constexpr std::uint16_t kRegTargetMark = 0x0605;
inline constexpr std::uint16_t kRegModeStatus = 0x0606;
inline constexpr std::array<std::uint16_t, 3> kRegWriteProtect = {0x0444, 0x044C, 0x0454};

// Buffer 1's registers lie 0x100 above buffer 0's.
inline constexpr std::uint16_t kBufferStride = 0x100;
inline constexpr std::uint16_t kRegData0 = 0xF000;
inline constexpr std::uint16_t kRegCommand0 = 0xF0F1;
inline constexpr std::uint16_t kRegStatus0 = 0xF0F9;
inline constexpr std::uint8_t kReadyBit = 0x02;

inline constexpr std::uint8_t kCmdErase = 0x11;
inline constexpr std::uint8_t kCmdProgram = 0x20;
inline constexpr std::uint8_t kCmdVerify = 0x30;
inline constexpr std::uint16_t kCommandLength = 9;
inline constexpr std::uint32_t kBlock = 0x80;
inline constexpr std::uint32_t kAppStart = 0x1800;

inline constexpr std::uint8_t kTargetMark = 0xE0;
inline constexpr std::uint8_t kEntryOr = 0xE1;
inline constexpr std::size_t kEntryOredStep = 2;

struct ByteWrite {
    std::uint16_t reg;
    std::uint8_t value;
};

// Step kEntryOredStep is written with the value read from 0x0606 ORed with kEntryOr.
inline constexpr std::array<ByteWrite, 9> kEntryWrites = {{{0x0201, 0xE0},
                                                           {0x0600, 0x48},
                                                           {0x0606, 0x00},
                                                           {0x0605, 0xE0},
                                                           {0x0604, 0x00},
                                                           {0x0603, 0x0C},
                                                           {0x0602, 0x00},
                                                           {0x0601, 0x03},
                                                           {0x0600, 0x03}}};
inline constexpr std::array<ByteWrite, 7> kExitWrites = {{{0x0201, 0x00},
                                                          {0x0606, 0x00},
                                                          {0x0605, 0x01},
                                                          {0x0604, 0x01},
                                                          {0x0603, 0x0A},
                                                          {0x0601, 0x03},
                                                          {0x0600, 0x03}}};

// Waits, in milliseconds.
inline constexpr std::uint64_t kAppEntryWaitMs = 7000;
inline constexpr std::uint64_t kBootloaderEntryWaitMs = 1000;
inline constexpr std::uint64_t kReScanSettleMs = 512;
inline constexpr int kReScanAttempts = 10;
inline constexpr std::uint64_t kFreeRamTimeoutMs = 2000;
inline constexpr std::uint64_t kVerifyTimeoutMs = 2000;
inline constexpr std::uint64_t kVerifyPollSleepMs = 1;

// Where this host is stricter than the plain protocol. Each switch names the sound
// behaviour the project chose; flip one when that choice changes.
struct WireRules {
    // A verify status that never turns ready ends the pass with -1; no data read follows.
    bool verifyTimeoutFails = true;
    // Nothing is programmed or verified after a failed erase: programming over pages that
    // were not erased would mix the old image with the new one.
    bool programOnlyAfterCleanErase = true;
    // The reset into the application follows only a clean erase, program and verify.
    bool exitOnlyAfterCleanPasses = true;
    // A bootloader device listed before the run is never taken for its target.
    bool refuseWaitingBootloaders = true;
    // A marked bootloader device on another port than the controller the run sent there is
    // another controller: the mark only says that some run sent it.
    bool refuseOtherPorts = true;
    // A read session resets into its application only a controller it sent from there: one
    // that was waiting in its bootloader may hold half an interrupted update.
    bool readLeavesWaitingBootloadersThere = true;
    // A read that moves fewer bytes than asked counts as failed.
    bool shortReadFails = true;
    // Images ending beyond the 24-bit flash address space are refused before any transfer.
    std::uint64_t maxImageEnd = 0x1000000;
    // Clock readings between two transfers cost a little virtual time; a wait is exact
    // when it lies within this much of the required length.
    std::uint64_t clockSlackUs = 200;
};

}  // namespace tavelin::testing::wire
