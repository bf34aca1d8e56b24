// SPDX-License-Identifier: Apache-2.0
#include "base/log_lines.h"

namespace tavelin {

std::vector<std::string> SplitLogLines(std::string_view text) {
    std::vector<std::string> lines;
    do {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(text.substr(0, end));
        const bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (pair ? 2 : 1));
    } while (!text.empty());
    return lines;
}

bool SameRowsButBlanks(std::string_view first, std::string_view second) {
    const auto rows = [](std::string_view text) {
        std::vector<std::string> lines = SplitLogLines(text);
        for (std::string& line : lines) {
            if (!line.empty() && line.front() == ' ') line.erase(0, 1);
        }
        return lines;
    };
    return rows(first) == rows(second);
}

}  // namespace tavelin
