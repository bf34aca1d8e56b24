// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::cli {

// The candidate a mistyped word most likely meant ("lst" -> "list", "--devcie" -> "--device"):
// the nearest by edits (a swap of two neighbours counts as one; case and leading dashes are
// ignored), when it is near enough for its length; the first of equals wins. nullopt when
// none is near.
[[nodiscard]] std::optional<std::string> NearestName(std::string_view word,
                                                     const std::vector<std::string>& candidates);

}  // namespace tavelin::cli
