// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "cli/update_all.h"

namespace tavelin::cli {

// One controller's outcome as the JSON object `--all --json` prints for it.
[[nodiscard]] nlohmann::ordered_json OutcomeJson(const ControllerOutcome& outcome);

// The closing summary: a line per controller (product and version before and after, or why it
// was skipped, failed or not taken), or as JSON one object with the counts.
void PrintSummary(const std::vector<ControllerOutcome>& outcomes, bool json);

// 0 when every controller the image fits was updated; 1 when one failed or was not attempted;
// 3 when the image fits none.
[[nodiscard]] int SummaryExitCode(const std::vector<ControllerOutcome>& outcomes);

}  // namespace tavelin::cli
