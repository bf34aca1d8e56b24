// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/path_text.h"
#include "base/regular_file.h"
#include "sim/scenario.h"
#include "sim/scenario_json.h"
#include "sim/sim_registers.h"

namespace tavelin::sim {
namespace {

using Json = nlohmann::json;

// A scenario is a page of JSON; anything near this size is not one.
constexpr std::uintmax_t kMaxScenarioFileBytes = std::uintmax_t{1024} * 1024;
// Every controller allocates its whole flash: these keep a small file from asking for
// gigabytes of memory.
constexpr std::size_t kMaxDevices = 16;
constexpr std::uint64_t kMaxTotalFlashBytes = 4 * std::uint64_t{kMaxFlashSize};

// Thrown inside the parser only; ParseScenario turns it into its error text.
struct FieldError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& field, const std::string& what, const Json& got) {
    throw FieldError{field + ": " + what + ", got " + Excerpt(got)};
}

void CheckKeys(const Json& object, const std::string& field,
               std::initializer_list<std::string_view> allowed) {
    if (!object.is_object()) Fail(field, "expected an object", object);
    for (const auto& [key, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw FieldError{(field.empty() ? key : field + "." + key) + ": unknown key"};
        }
    }
}

std::uint64_t Unsigned(const Json& value, const std::string& field, std::uint64_t max) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        Fail(field, "expected an integer from 0 to " + std::to_string(max), value);
    }
    return value.get<std::uint64_t>();
}

// A number, or a string holding a decimal or 0x-prefixed hexadecimal number.
std::uint64_t NumberOrHex(const Json& value, const std::string& field, std::uint64_t max) {
    if (value.is_number()) return Unsigned(value, field, max);
    const std::string what =
        "expected a number or a string like \"0x1A05\", at most " + std::to_string(max);
    if (!value.is_string()) Fail(field, what, value);
    const std::string text = value.get<std::string>();
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(first, last, number, hex ? 16 : 10);
    if (text.empty() || ec != std::errc{} || end != last || number > max) Fail(field, what, value);
    return number;
}

bool Bool(const Json& value, const std::string& field) {
    if (!value.is_boolean()) Fail(field, "expected true or false", value);
    return value.get<bool>();
}

template <typename T>
T Choice(const Json& value, const std::string& field,
         std::initializer_list<std::pair<std::string_view, T>> choices) {
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (value.is_string() && value.get<std::string>() == name) return choice;
        names += (names.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    Fail(field, "expected one of " + names, value);
}

template <typename Fn>
void Optional(const Json& object, const char* key, Fn&& parse) {
    if (const auto it = object.find(key); it != object.end()) parse(*it);
}

std::uint32_t U32(const Json& value, const std::string& field) {
    return static_cast<std::uint32_t>(NumberOrHex(value, field, 0xFFFFFFFFu));
}

// A port is printed in lists and typed after --device: a short word of visible ASCII.
std::string Port(const Json& value, const std::string& field) {
    constexpr std::size_t kMaxPortLength = 32;
    const auto visible = [](char c) { return c > ' ' && c < 0x7F; };
    std::string port = value.is_string() ? value.get<std::string>() : std::string();
    if (port.empty() || port.size() > kMaxPortLength ||
        !std::all_of(port.begin(), port.end(), visible)) {
        Fail(field, "expected a port like \"1-2.3\" (1 to 32 visible characters)", value);
    }
    return port;
}

// Two controllers cannot hang on one port.
void CheckPortFree(const std::vector<DeviceConfig>& devices, const std::string& field) {
    const std::optional<std::string>& port = devices.back().port;
    if (!port) return;
    for (std::size_t i = 0; i + 1 < devices.size(); ++i) {
        if (devices[i].port == port) {
            throw FieldError{field + ".port: \"" + *port + "\" is already the port of devices[" +
                             std::to_string(i) + "]"};
        }
    }
}

Timing ParseTiming(const Json& object) {
    CheckKeys(object, "timing", {"transfer_us", "busy_us", "reenumerate_ms"});
    Timing timing;
    Optional(object, "transfer_us",
             [&](const Json& v) { timing.transfer_us = U32(v, "timing.transfer_us"); });
    Optional(object, "reenumerate_ms",
             [&](const Json& v) { timing.reenumerate_ms = U32(v, "timing.reenumerate_ms"); });
    Optional(object, "busy_us", [&](const Json& busy) {
        CheckKeys(busy, "timing.busy_us", {"erase", "program", "verify"});
        Optional(busy, "erase",
                 [&](const Json& v) { timing.erase_busy_us = U32(v, "timing.busy_us.erase"); });
        Optional(busy, "program",
                 [&](const Json& v) { timing.program_busy_us = U32(v, "timing.busy_us.program"); });
        Optional(busy, "verify",
                 [&](const Json& v) { timing.verify_busy_us = U32(v, "timing.busy_us.verify"); });
    });
    return timing;
}

IdentityBlock ParseIdentity(const Json& value, const std::string& field) {
    const std::string what = "expected five hex bytes like \"E0 01 02 C2 12\"";
    if (!value.is_string()) Fail(field, what, value);
    std::istringstream words(value.get<std::string>());
    std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
    IdentityBlock identity;
    if (tokens.size() != IdentityBlock::kSize) Fail(field, what, value);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        unsigned byte = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), byte, 16);
        if (token.size() > 2 || ec != std::errc{} || end != token.data() + token.size()) {
            Fail(field, what, value);
        }
        identity.bytes[i] = static_cast<std::uint8_t>(byte);
    }
    return identity;
}

std::filesystem::path ParseFirmware(const Json& value, const std::string& field,
                                    const std::filesystem::path& baseDir, std::uint32_t flashSize) {
    if (!value.is_string() || value.get<std::string>().empty()) {
        Fail(field, "expected the path of a flash image", value);
    }
    std::filesystem::path path = PathFromUtf8(value.get<std::string>());
    if (path.is_relative() && !baseDir.empty()) path = baseDir / path;
    const FileStatus status = ProbeRegularFile(path, flashSize);
    if (status == FileStatus::TooLarge) {
        std::error_code ec;
        Fail(field,
             "image of " + std::to_string(std::filesystem::file_size(path, ec)) +
                 " bytes does not fit the flash of " + std::to_string(flashSize) + " bytes",
             value);
    }
    if (status != FileStatus::Ok) {
        Fail(field, "the image file " + DescribeFileStatus(status, flashSize), value);
    }
    return path;
}

std::vector<Corruption> ParseCorrupt(const Json& value, const std::string& field,
                                     std::uint32_t flashSize) {
    if (!value.is_array()) Fail(field, "expected an array", value);
    std::vector<Corruption> corrupt;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string item = field + "[" + std::to_string(i) + "]";
        CheckKeys(value[i], item, {"address", "value"});
        if (!value[i].contains("address") || !value[i].contains("value")) {
            throw FieldError{item + ": needs both \"address\" and \"value\""};
        }
        corrupt.push_back(
            {static_cast<std::uint32_t>(
                 NumberOrHex(value[i]["address"], item + ".address", flashSize - 1)),
             static_cast<std::uint8_t>(NumberOrHex(value[i]["value"], item + ".value", 0xFF))});
    }
    return corrupt;
}

int ParseCount(const Json& value, const std::string& field) {
    const char* what = "expected 1 or more, or -1 for ever";
    // A signed JSON number (an unsigned one is never -1, whatever its bits say).
    const bool forEver = (value.is_number_integer() && !value.is_number_unsigned() &&
                          value.get<std::int64_t>() == -1) ||
                         (value.is_string() && value.get<std::string>() == "-1");
    if (forEver) return -1;
    if (!value.is_number_unsigned() && !value.is_string()) Fail(field, what, value);
    const std::uint64_t count =
        value.is_string() ? NumberOrHex(value, field, 0x7FFFFFFF) : value.get<std::uint64_t>();
    if (count == 0 || count > 0x7FFFFFFF) Fail(field, what, value);
    return static_cast<int>(count);
}

FaultRule ParseFault(const Json& object, const std::string& field) {
    CheckKeys(object, field, {"op", "address", "nth", "count", "effect"});
    FaultRule rule;
    using Op = FaultRule::Op;
    using Effect = FaultRule::Effect;
    Optional(object, "op", [&](const Json& v) {
        rule.op = Choice<Op>(v, field + ".op",
                             {{"read", Op::Read}, {"write", Op::Write}, {"any", Op::Any}});
    });
    Optional(object, "address", [&](const Json& v) {
        if (v.is_string() && v.get<std::string>() == "any") return;
        rule.address = static_cast<std::uint32_t>(NumberOrHex(v, field + ".address", 0xFFFFFFFFu));
    });
    Optional(object, "nth", [&](const Json& v) {
        rule.nth = static_cast<int>(NumberOrHex(v, field + ".nth", 0x7FFFFFFF));
        if (rule.nth == 0) Fail(field + ".nth", "expected 1 or more (counted from 1)", v);
    });
    Optional(object, "count", [&](const Json& v) { rule.count = ParseCount(v, field + ".count"); });
    Optional(object, "effect", [&](const Json& v) {
        rule.effect = Choice<Effect>(v, field + ".effect",
                                     {{"fail", Effect::Fail},
                                      {"lost_ack", Effect::LostAck},
                                      {"disconnect", Effect::Disconnect},
                                      {"replug", Effect::Replug},
                                      {"busy", Effect::Busy}});
    });

    return rule;
}

std::uint32_t ParseFlashSize(const Json& object, const std::string& field) {
    std::uint32_t size = kDefaultFlashSize;
    Optional(object, "flash_size", [&](const Json& v) {
        size = static_cast<std::uint32_t>(NumberOrHex(v, field + ".flash_size", kMaxFlashSize));
        if (size < kMinFlashSize || size % kFlashPageSize != 0) {
            Fail(field + ".flash_size",
                 "expected a multiple of 128 from " + std::to_string(kMinFlashSize) + " to " +
                     std::to_string(kMaxFlashSize),
                 v);
        }
    });
    return size;
}

void ParseDeviceFlags(const Json& object, const std::string& field, DeviceConfig& device) {
    Optional(object, "not_target",
             [&](const Json& v) { device.not_target = Bool(v, field + ".not_target"); });
    Optional(object, "reappear",
             [&](const Json& v) { device.reappear = Bool(v, field + ".reappear"); });
    Optional(object, "open_fails",
             [&](const Json& v) { device.open_fails = Bool(v, field + ".open_fails"); });
    Optional(object, "never_ready",
             [&](const Json& v) { device.never_ready = Bool(v, field + ".never_ready"); });
    Optional(object, "init_error",
             [&](const Json& v) { device.init_error = U32(v, field + ".init_error"); });
    Optional(object, "port", [&](const Json& v) { device.port = Port(v, field + ".port"); });
    Optional(object, "replug_port",
             [&](const Json& v) { device.replug_port = Port(v, field + ".replug_port"); });
    Optional(object, "reenumerate_ms",
             [&](const Json& v) { device.reenumerate_ms = U32(v, field + ".reenumerate_ms"); });
}

// ---- register presets and status bytes ----------------------------------------------------

// The single-byte registers a scenario may preset: not the target mark, not the buffers.
bool Presettable(std::uint64_t address) {
    const bool watchdog = address >= kRegWatchdogFirst && address <= kRegWatchdogLast;
    const bool writeProtect = std::find(std::begin(kRegWriteProtect), std::end(kRegWriteProtect),
                                        address) != std::end(kRegWriteProtect);
    return address == kRegBootControl || writeProtect || (watchdog && address != kRegTarget);
}

std::map<std::uint16_t, std::uint8_t> ParseRegisterValues(const Json& value,
                                                          const std::string& field) {
    if (!value.is_object()) Fail(field, "expected an object like {\"0x0606\": \"0x16\"}", value);
    std::map<std::uint16_t, std::uint8_t> values;
    for (const auto& [key, byte] : value.items()) {
        const std::string item = field + "." + key;
        const std::uint64_t address = NumberOrHex(Json(key), item, 0xFFFF);
        if (!Presettable(address)) {
            throw FieldError{item + ": not a register a scenario can preset (0x0201, 0x0600 to " +
                             "0x0606 but 0x0605, 0x0444, 0x044C, 0x0454)"};
        }
        values[static_cast<std::uint16_t>(address)] =
            static_cast<std::uint8_t>(NumberOrHex(byte, item, 0xFF));
    }
    return values;
}

RegisterPresets ParseRegisterPresets(const Json& object, const std::string& field) {
    CheckKeys(object, field, {"application", "bootloader"});
    RegisterPresets presets;
    Optional(object, "application", [&](const Json& v) {
        presets.application = ParseRegisterValues(v, field + ".application");
    });
    Optional(object, "bootloader", [&](const Json& v) {
        presets.bootloader = ParseRegisterValues(v, field + ".bootloader");
    });
    return presets;
}

std::array<std::uint8_t, 2> ParseStatusPair(const Json& value, const std::string& field,
                                            bool ready) {
    if (!value.is_array() || value.size() != 2)
        Fail(field, "expected two bytes, for buffer 0 and buffer 1", value);
    std::array<std::uint8_t, 2> pair{};
    for (std::size_t i = 0; i < pair.size(); ++i) {
        const std::string item = field + "[" + std::to_string(i) + "]";
        pair[i] = static_cast<std::uint8_t>(NumberOrHex(value[i], item, 0xFF));
        if (((pair[i] & kStatusReady) != 0) != ready)
            Fail(item, ready ? "expected bit 1 (ready) set" : "expected bit 1 (ready) clear",
                 value[i]);
    }
    return pair;
}

StatusBytes ParseStatusBytes(const Json& object, const std::string& field) {
    CheckKeys(object, field, {"ready", "busy"});
    StatusBytes bytes;
    Optional(object, "ready",
             [&](const Json& v) { bytes.ready = ParseStatusPair(v, field + ".ready", true); });
    Optional(object, "busy",
             [&](const Json& v) { bytes.busy = ParseStatusPair(v, field + ".busy", false); });
    return bytes;
}

void ParseDeviceRegisters(const Json& object, const std::string& field, DeviceConfig& device) {
    Optional(object, "registers", [&](const Json& v) {
        device.registers = ParseRegisterPresets(v, field + ".registers");
    });
    Optional(object, "status_bytes",
             [&](const Json& v) { device.status = ParseStatusBytes(v, field + ".status_bytes"); });
}

DeviceConfig ParseDevice(const Json& object, const std::string& field,
                         const std::filesystem::path& baseDir) {
    CheckKeys(object, field,
              {"mode", "identity", "firmware", "flash_size", "not_target", "reappear", "open_fails",
               "init_error", "never_ready", "corrupt", "faults", "registers", "status_bytes",
               "port", "reenumerate_ms", "replug_port"});
    DeviceConfig device;
    device.flash_size = ParseFlashSize(object, field);
    Optional(object, "mode", [&](const Json& v) {
        device.mode = Choice<ControllerMode>(v, field + ".mode",
                                             {{"application", ControllerMode::Application},
                                              {"bootloader", ControllerMode::Bootloader}});
    });
    Optional(object, "identity",
             [&](const Json& v) { device.identity = ParseIdentity(v, field + ".identity"); });
    Optional(object, "firmware", [&](const Json& v) {
        device.firmware = ParseFirmware(v, field + ".firmware", baseDir, device.flash_size);
    });
    ParseDeviceFlags(object, field, device);
    ParseDeviceRegisters(object, field, device);
    Optional(object, "corrupt", [&](const Json& v) {
        device.corrupt = ParseCorrupt(v, field + ".corrupt", device.flash_size);
    });
    Optional(object, "faults", [&](const Json& v) {
        if (!v.is_array()) Fail(field + ".faults", "expected an array", v);
        for (std::size_t i = 0; i < v.size(); ++i) {
            device.faults.push_back(ParseFault(v[i], field + ".faults[" + std::to_string(i) + "]"));
        }
    });
    return device;
}

std::vector<DeviceConfig> ParseDevices(const Json& array, const std::filesystem::path& baseDir) {
    if (!array.is_array()) Fail("devices", "expected an array", array);
    if (array.size() > kMaxDevices) {
        throw FieldError{"devices: at most " + std::to_string(kMaxDevices) + " controllers, got " +
                         std::to_string(array.size())};
    }
    std::vector<DeviceConfig> devices;
    std::uint64_t totalFlash = 0;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const std::string field = "devices[" + std::to_string(i) + "]";
        devices.push_back(ParseDevice(array[i], field, baseDir));
        CheckPortFree(devices, field);
        totalFlash += devices.back().flash_size;
        if (totalFlash > kMaxTotalFlashBytes) {
            throw FieldError{field + ".flash_size: the controllers' flash adds up to more than " +
                             std::to_string(kMaxTotalFlashBytes) + " bytes"};
        }
    }
    return devices;
}

Scenario ParseDocument(const Json& document, const std::filesystem::path& baseDir) {
    if (!document.is_object()) Fail("scenario", "expected an object", document);
    CheckKeys(document, "", {"timing", "devices", "device_set_unavailable", "clock"});
    Scenario scenario;
    Optional(document, "timing", [&](const Json& v) { scenario.timing = ParseTiming(v); });
    Optional(document, "devices",
             [&](const Json& v) { scenario.devices = ParseDevices(v, baseDir); });
    Optional(document, "device_set_unavailable", [&](const Json& v) {
        scenario.device_set_unavailable = Bool(v, "device_set_unavailable");
    });
    Optional(document, "clock", [&](const Json& v) {
        scenario.clock = Choice<ClockKind>(
            v, "clock", {{"real", ClockKind::Real}, {"virtual", ClockKind::Virtual}});
    });
    return scenario;
}

}  // namespace

std::optional<Scenario> ParseScenario(const std::string& json, std::string& error,
                                      const std::filesystem::path& baseDir) {
    const std::optional<Json> document = ParseStrictJson(json, error);
    if (!document) return std::nullopt;
    try {
        return ParseDocument(*document, baseDir);
    } catch (const FieldError& e) {
        error = e.message;
    } catch (const Json::exception& e) {
        // A value of a type the field parsers did not expect; they check types first, so
        // this only guards against what they missed.
        error = std::string("unexpected value: ") + e.what();
    }
    return std::nullopt;
}

std::optional<Scenario> LoadScenario(const std::filesystem::path& file, std::string& error) {
    const FileContents contents = ReadRegularFile(file, kMaxScenarioFileBytes);
    if (!contents.Ok()) {
        error = Utf8FromPath(file) + ": the scenario file " +
                DescribeFileStatus(contents.status, kMaxScenarioFileBytes);
        return std::nullopt;
    }
    const std::string text(contents.bytes.begin(), contents.bytes.end());
    std::optional<Scenario> scenario = ParseScenario(text, error, file.parent_path());
    if (!scenario) error = Utf8FromPath(file) + ": " + error;
    return scenario;
}

}  // namespace tavelin::sim
