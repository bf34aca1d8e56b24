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

}  // namespace tavelin
