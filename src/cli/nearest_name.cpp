// SPDX-License-Identifier: Apache-2.0
#include "cli/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace tavelin::cli {
namespace {

std::string Bare(std::string_view word) {
    const std::size_t start = word.find_first_not_of('-');
    std::string bare(start == std::string_view::npos ? std::string_view{} : word.substr(start));
    for (char& c : bare) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return bare;
}

// Edits between the two words, swaps of neighbours included (optimal string alignment).
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// One edit for a name of up to four letters, two for longer ones; a one-letter name takes
// none, or any
// "-x" would become "-v".
std::size_t Tolerance(const std::string& candidate) {
    return std::min<std::size_t>(2, (std::max<std::size_t>(candidate.size(), 1) - 1) / 2);
}

}  // namespace

std::optional<std::string> NearestName(std::string_view word,
                                       const std::vector<std::string>& candidates) {
    const std::string bareWord = Bare(word);
    std::optional<std::string> nearest;
    std::size_t nearestDistance = 0;
    for (const std::string& candidate : candidates) {
        const std::string bareCandidate = Bare(candidate);
        const std::size_t distance = EditDistance(bareWord, bareCandidate);
        if (distance > Tolerance(bareCandidate)) continue;
        if (!nearest || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace tavelin::cli
