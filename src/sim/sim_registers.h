// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

// The simulated controller's register map and flash geometry, as the model implements it.
namespace tavelin::sim {

inline constexpr std::uint16_t kRegIdentity = 0xB500;
inline constexpr std::uint16_t kIdentitySize = 5;

inline constexpr std::uint16_t kRegBootControl = 0x0201;  // E0 entering, 00 leaving
inline constexpr std::uint16_t kRegWatchdogFirst = 0x0600;
inline constexpr std::uint16_t kRegWatchdogLast = 0x0606;
inline constexpr std::uint16_t kRegWatchdogControl = 0x0600;
inline constexpr std::uint16_t kRegTarget = 0x0605;  // survives the watchdog reset
inline constexpr std::uint16_t kRegModeStatus = 0x0606;

inline constexpr std::uint16_t kRegWriteProtect[] = {0x0444, 0x044C, 0x0454};
inline constexpr std::uint8_t kWriteProtectCleared = 0x00;
inline constexpr std::uint8_t kWriteProtectAfterReset = 0x01;

// 0x0606 after a reset: the bootloader's value has the low three bits set.
inline constexpr std::uint8_t kModeStatusBootloader = 0x07;
inline constexpr std::uint8_t kModeStatusApplication = 0x06;
inline constexpr std::uint8_t kTargetMarker = 0xE0;
inline constexpr std::uint8_t kNotTargetValue = 0x01;

// Two programming buffers; buffer 1's registers are buffer 0's plus 0x100.
inline constexpr int kBufferCount = 2;
inline constexpr std::uint16_t kBufferStride = 0x100;
inline constexpr std::uint16_t kRegBufferData = 0xF000;     // 128 bytes
inline constexpr std::uint16_t kRegBufferCommand = 0xF0F1;  // 9 bytes, last on the status
inline constexpr std::uint16_t kRegBufferStatus = 0xF0F9;
inline constexpr std::uint16_t kBufferDataSize = 0x80;
inline constexpr std::uint16_t kCommandSize = 9;
inline constexpr std::uint8_t kStatusReady = 0x02;
inline constexpr std::uint8_t kStatusBusy = 0x00;

inline constexpr std::uint8_t kCommandErase = 0x11;
inline constexpr std::uint8_t kCommandProgram = 0x20;
inline constexpr std::uint8_t kCommandVerify = 0x30;

inline constexpr std::uint32_t kFlashPageSize = 0x80;
inline constexpr std::uint32_t kApplicationStart = 0x1800;
inline constexpr std::uint32_t kIdentityFlashAddress = 0x2040;
inline constexpr std::uint32_t kDefaultFlashSize = 0x10000;
inline constexpr std::uint32_t kMinFlashSize = 0x2080;     // holds the identity block's page
inline constexpr std::uint32_t kMaxFlashSize = 0x1000000;  // 24-bit command addresses
inline constexpr std::uint8_t kErasedByte = 0xFF;

// What an application controller carries when the scenario gives neither identity nor image.
inline constexpr std::array<std::uint8_t, 5> kDefaultIdentity = {0xE0, 0x01, 0x02, 0xC2, 0x12};

}  // namespace tavelin::sim
