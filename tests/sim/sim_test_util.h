// SPDX-License-Identifier: Apache-2.0
#pragma once

// Small helpers for driving one simulated controller or bus with raw register transfers.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "sim/sim_controller.h"
#include "usb/setup_packet.h"

namespace tavelin::sim::testing {

using Bytes = std::vector<std::uint8_t>;

inline usb::SetupPacket ReadSetup(std::uint16_t address, std::uint16_t length) {
    return {0xC0, 0x81, 0x0000, address, length};
}

inline usb::SetupPacket WriteSetup(std::uint16_t address, std::uint16_t length) {
    return {0x40, 0x80, 0x0000, address, length};
}

// The 9-byte command block: big-endian 24-bit address, three zeros, length, code, zero.
inline Bytes CommandBlock(std::uint32_t address, std::uint8_t length, std::uint8_t code) {
    return {static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            0,
            0,
            0,
            length,
            code,
            0};
}

inline constexpr std::uint8_t kErase = 0x11;
inline constexpr std::uint8_t kProgram = 0x20;
inline constexpr std::uint8_t kVerify = 0x30;

struct RegWrite {
    std::uint16_t address;
    std::uint8_t value;
};

// EnterBLCode's nine writes, with 0x0606 read as v.
inline std::vector<RegWrite> EnterSequence(std::uint8_t v = 0x06) {
    return {{0x0201, 0xE0}, {0x0600, 0x48}, {0x0606, static_cast<std::uint8_t>(v | 0xE1)},
            {0x0605, 0xE0}, {0x0604, 0x00}, {0x0603, 0x0C},
            {0x0602, 0x00}, {0x0601, 0x03}, {0x0600, 0x03}};
}

// ExitBLCode's seven writes.
inline std::vector<RegWrite> ExitSequence() {
    return {{0x0201, 0x00}, {0x0606, 0x00}, {0x0605, 0x01}, {0x0604, 0x01},
            {0x0603, 0x0A}, {0x0601, 0x03}, {0x0600, 0x03}};
}

// One controller on a virtual clock, driven directly (no bus).
struct ControllerRig {
    explicit ControllerRig(const DeviceConfig& config = {}, const Timing& timingIn = {})
        : timing(timingIn), controller(config, timing, clock) {}

    ControlResult Write(std::uint16_t address, Bytes bytes) {
        return controller.HandleControl(
            WriteSetup(address, static_cast<std::uint16_t>(bytes.size())), bytes);
    }
    std::optional<Bytes> Read(std::uint16_t address, std::uint16_t length) {
        Bytes data(length, 0xAA);
        if (!controller.HandleControl(ReadSetup(address, length), data).ok) return std::nullopt;
        return data;
    }
    std::optional<std::uint8_t> ReadByte(std::uint16_t address) {
        const auto data = Read(address, 1);
        return data ? std::optional<std::uint8_t>((*data)[0]) : std::nullopt;
    }
    bool WriteAll(const std::vector<RegWrite>& writes) {
        bool ok = true;
        for (const RegWrite& w : writes) ok = Write(w.address, {w.value}).ok && ok;
        return ok;
    }
    // As an erase pass starts: 0x0606 is read before the protection is cleared.
    void ClearWriteProtect() {
        (void)ReadByte(0x0606);
        WriteAll({{0x0444, 0x00}, {0x044C, 0x00}, {0x0454, 0x00}});
    }
    bool Command(int buffer, std::uint32_t address, std::uint8_t length, std::uint8_t code) {
        return Write(static_cast<std::uint16_t>(0xF0F1 + buffer * 0x100),
                     CommandBlock(address, length, code))
            .ok;
    }
    // Lets every buffer finish whatever it was doing.
    void Settle() { clock.AdvanceUs(1'000'000); }
    // Takes the controller through the watchdog reset into the bootloader and back on the bus.
    void EnterBootloader() {
        WriteAll(EnterSequence(ReadByte(0x0606).value_or(0x00)));
        clock.AdvanceUs(std::uint64_t{timing.reenumerate_ms} * 1000);
        controller.CompleteReenumeration();
    }

    VirtualClock clock;
    Timing timing;
    SimController controller;
};

inline DeviceConfig Bootloader() {
    DeviceConfig config;
    config.mode = ControllerMode::Bootloader;
    return config;
}

inline DeviceConfig Application(IdentityBlock identity = {{0xE0, 0x01, 0x02, 0xC2, 0x12}}) {
    DeviceConfig config;
    config.identity = identity;
    return config;
}

}  // namespace tavelin::sim::testing
