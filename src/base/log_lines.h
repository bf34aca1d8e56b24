// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// Splits a log text into the rows the message log shows: one per line, CR LF (or a lone CR
// or LF) ending a line. A trailing line break adds no empty row; an empty text is one empty
// row; a blank after a line break stays at the start of the next row.
[[nodiscard]] std::vector<std::string> SplitLogLines(std::string_view text);

// Whether two texts give the same rows but for a blank at the start of a row: a warning's box
// and the row that logs it differ only so, and are the same fact.
[[nodiscard]] bool SameRowsButBlanks(std::string_view first, std::string_view second);

}  // namespace tavelin
