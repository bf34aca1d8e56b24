// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelin::sim {

// Deeper nesting than any scenario needs; the limit keeps recursive code (dump, the field
// parsers) far from the end of the stack whatever a file holds.
inline constexpr std::size_t kMaxJsonDepth = 32;
// How much of a bad value an error message quotes.
inline constexpr std::size_t kExcerptChars = 40;

// Parses JSON for a scenario, stricter than the library's default: a key given twice in one
// object, nesting deeper than kMaxJsonDepth and numbers out of range are refused. On error
// returns nullopt and a one-line readable message (line, column, and the field when known).
[[nodiscard]] std::optional<nlohmann::json> ParseStrictJson(std::string_view text,
                                                            std::string& error);

// A value as JSON text, cut to kExcerptChars with "..." appended when longer.
[[nodiscard]] std::string Excerpt(const nlohmann::json& value);

}  // namespace tavelin::sim
