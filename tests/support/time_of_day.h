// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cctype>
#include <string_view>

namespace tavelin::testing {

// Whether text is a time of day as the log writes it, "HH:MM:SS". A plain check rather than
// a regex: GoogleTest's regex on Windows has no character classes.
inline bool IsTimeOfDay(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    }
    return text.substr(0, 2) < "24" && text[3] < '6' && text[6] <= '6';
}

}  // namespace tavelin::testing
