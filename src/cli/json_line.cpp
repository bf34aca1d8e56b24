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

void PrintJsonLine(std::string_view type, nlohmann::ordered_json fields) {
    std::printf("%s\n", JsonLine(Typed(type, std::move(fields))).c_str());
}

}  // namespace tavelin::cli
