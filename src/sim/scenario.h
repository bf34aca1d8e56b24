// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/identity_block.h"

namespace tavelin::sim {

enum class ControllerMode { Application, Bootloader };

struct Timing {
    std::uint32_t transfer_us = 1000;
    std::uint32_t erase_busy_us = 4000;
    std::uint32_t program_busy_us = 2000;
    std::uint32_t verify_busy_us = 500;
    std::uint32_t reenumerate_ms = 1500;
};

// A fault injected at the transfers matching op and address.
struct FaultRule {
    enum class Op { Read, Write, Any };
    enum class Effect { Fail, LostAck, Disconnect, Replug, Busy };
    Op op = Op::Any;
    std::optional<std::uint32_t> address;  // none: any address
    int nth = 1;                           // the first matching transfer it hits, from 1
    int count = 1;                         // how many in a row; -1 for ever
    Effect effect = Effect::Fail;
};

struct Corruption {
    std::uint32_t address = 0;
    std::uint8_t value = 0;
};

// Values single-byte registers take at power-on and after every reset into each mode, in
// place of the chip's usual ones (0x0606 reads 0x06 in the application, 0x07 in the
// bootloader). 0x0605 is not among them: it carries the target mark across the reset.
struct RegisterPresets {
    std::map<std::uint16_t, std::uint8_t> application;
    std::map<std::uint16_t, std::uint8_t> bootloader;
};

// What each buffer's status register reads: bit 1 (ready) set in `ready`, clear in `busy`.
struct StatusBytes {
    std::array<std::uint8_t, 2> ready = {0x02, 0x02};
    std::array<std::uint8_t, 2> busy = {0x00, 0x00};
};

struct DeviceConfig {
    ControllerMode mode = ControllerMode::Application;
    std::optional<IdentityBlock> identity;          // flash 0x2040..0x2044
    std::optional<std::filesystem::path> firmware;  // initial flash image
    std::uint32_t flash_size = 0x10000;
    // The physical port it hangs on, in both modes; none: the bus gives it a free one.
    std::optional<std::string> port;
    // Its own restart time, over Timing::reenumerate_ms.
    std::optional<std::uint32_t> reenumerate_ms;
    // Where a "replug" fault plugs it in again; none: the port it had.
    std::optional<std::string> replug_port;
    bool not_target = false;
    bool reappear = true;
    bool open_fails = false;
    std::uint32_t init_error = 0;
    bool never_ready = false;
    std::vector<Corruption> corrupt;
    std::vector<FaultRule> faults;
    RegisterPresets registers;
    StatusBytes status;
};

enum class ClockKind { Real, Virtual };

struct Scenario {
    Timing timing;
    std::vector<DeviceConfig> devices;
    bool device_set_unavailable = false;
    ClockKind clock = ClockKind::Real;
};

// Parses the JSON scenario format (docs/simulator.md). On error returns nullopt and puts a
// message naming the offending field in `error`. Relative firmware paths are resolved
// against `baseDir`.
[[nodiscard]] std::optional<Scenario> ParseScenario(const std::string& json, std::string& error,
                                                    const std::filesystem::path& baseDir = {});
[[nodiscard]] std::optional<Scenario> LoadScenario(const std::filesystem::path& file,
                                                   std::string& error);

// One application-mode controller "Tern V1.2" (E0 01 02 C2 12) with realistic timing.
[[nodiscard]] Scenario BuiltinScenario();

}  // namespace tavelin::sim
