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

// Typed(type, fields) printed as one line on stdout.
void PrintJsonLine(std::string_view type, nlohmann::ordered_json fields);

}  // namespace tavelin::cli
