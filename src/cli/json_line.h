// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelin::cli {

// The object as one line of JSON; invalid UTF-8 (from a file name) is replaced, not thrown.
[[nodiscard]] std::string JsonLine(const nlohmann::ordered_json& value);

// `fields` with "type" put first, so that a script reading a command's lines can dispatch on
// it; the types are listed in docs/json.md.
[[nodiscard]] nlohmann::ordered_json Typed(std::string_view type, nlohmann::ordered_json fields);

// A text, or null where it is empty ("nothing to name").
[[nodiscard]] nlohmann::ordered_json TextOrNull(const std::string& text);

// The "repair" object of a failed run: the command to run and the advice, each TextOrNull.
[[nodiscard]] nlohmann::ordered_json RepairJson(const std::string& command,
                                                const std::string& advice);

// Typed(type, fields) printed as one line on stdout.
void PrintJsonLine(std::string_view type, nlohmann::ordered_json fields);

}  // namespace tavelin::cli
