#pragma once

#include <cstdint>
#include <filesystem>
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
    enum class Effect { Fail, LostAck, Disconnect };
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

struct DeviceConfig {
    ControllerMode mode = ControllerMode::Application;
    std::optional<IdentityBlock> identity;          // flash 0x2040..0x2044
    std::optional<std::filesystem::path> firmware;  // initial flash image
    std::uint32_t flash_size = 0x10000;
    bool not_target = false;
    bool reappear = true;
    bool open_fails = false;
    std::uint32_t init_error = 0;
    bool never_ready = false;
    std::vector<Corruption> corrupt;
    std::vector<FaultRule> faults;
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
