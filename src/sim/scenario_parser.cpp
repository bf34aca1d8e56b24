#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/path_text.h"
#include "sim/scenario.h"
#include "sim/sim_registers.h"

namespace tavelin::sim {
namespace {

using Json = nlohmann::json;

// Thrown inside the parser only; ParseScenario turns it into its error text.
struct FieldError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& field, const std::string& what, const Json& got) {
    throw FieldError{field + ": " + what + ", got " + got.dump()};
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
    return static_cast<std::uint32_t>(Unsigned(value, field, 0xFFFFFFFFu));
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
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::ifstream(path, std::ios::binary))
        Fail(field, "cannot read the image file", value);
    if (size > flashSize) {
        Fail(field,
             "image of " + std::to_string(size) + " bytes does not fit the flash of " +
                 std::to_string(flashSize) + " bytes",
             value);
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
    if (value.is_number_unsigned()) {
        const auto count = value.get<std::uint64_t>();
        if (count == 0 || count > 0x7FFFFFFF) Fail(field, what, value);
        return static_cast<int>(count);
    }
    if (!value.is_number_integer() || value.get<std::int64_t>() != -1) Fail(field, what, value);
    return -1;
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
        rule.nth = static_cast<int>(Unsigned(v, field + ".nth", 0x7FFFFFFF));
        if (rule.nth == 0) Fail(field + ".nth", "expected 1 or more (counted from 1)", v);
    });
    Optional(object, "count", [&](const Json& v) { rule.count = ParseCount(v, field + ".count"); });
    Optional(object, "effect", [&](const Json& v) {
        rule.effect = Choice<Effect>(v, field + ".effect",
                                     {{"fail", Effect::Fail},
                                      {"lost_ack", Effect::LostAck},
                                      {"disconnect", Effect::Disconnect}});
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
}

DeviceConfig ParseDevice(const Json& object, const std::string& field,
                         const std::filesystem::path& baseDir) {
    CheckKeys(object, field,
              {"mode", "identity", "firmware", "flash_size", "not_target", "reappear", "open_fails",
               "init_error", "never_ready", "corrupt", "faults"});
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

Scenario ParseDocument(const Json& document, const std::filesystem::path& baseDir) {
    if (!document.is_object()) Fail("scenario", "expected an object", document);
    CheckKeys(document, "", {"timing", "devices", "device_set_unavailable", "clock"});
    Scenario scenario;
    Optional(document, "timing", [&](const Json& v) { scenario.timing = ParseTiming(v); });
    Optional(document, "devices", [&](const Json& v) {
        if (!v.is_array()) Fail("devices", "expected an array", v);
        for (std::size_t i = 0; i < v.size(); ++i) {
            scenario.devices.push_back(
                ParseDevice(v[i], "devices[" + std::to_string(i) + "]", baseDir));
        }
    });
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
    try {
        return ParseDocument(Json::parse(json), baseDir);
    } catch (const FieldError& e) {
        error = e.message;
    } catch (const Json::parse_error& e) {
        error = std::string("invalid JSON: ") + e.what();
    }
    return std::nullopt;
}

std::optional<Scenario> LoadScenario(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = Utf8FromPath(file) + ": cannot read the scenario file";
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::optional<Scenario> scenario = ParseScenario(text, error, file.parent_path());
    if (!scenario) error = Utf8FromPath(file) + ": " + error;
    return scenario;
}

}  // namespace tavelin::sim
