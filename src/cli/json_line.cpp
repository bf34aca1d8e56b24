// SPDX-License-Identifier: Apache-2.0
#include "cli/json_line.h"

#include <cstdio>

namespace tavelin::cli {

std::string JsonLine(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json Typed(std::string_view type, nlohmann::ordered_json fields) {
    nlohmann::ordered_json typed{{"type", type}};
    for (auto& [key, value] : fields.items()) typed[key] = std::move(value);
    return typed;
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

nlohmann::ordered_json RepairJson(const std::string& command, const std::string& advice) {
    return {{"command", TextOrNull(command)}, {"advice", TextOrNull(advice)}};
}

void PrintJsonLine(std::string_view type, nlohmann::ordered_json fields) {
    std::printf("%s\n", JsonLine(Typed(type, std::move(fields))).c_str());
}

}  // namespace tavelin::cli
