// SPDX-License-Identifier: Apache-2.0
#include "cli/update_all_summary.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/device_list.h"
#include "app/product_text.h"
#include "cli/cli_constants.h"
#include "cli/json_line.h"

namespace tavelin::cli {
namespace {

using Json = nlohmann::ordered_json;
using Kind = ControllerOutcome::Kind;

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Updated:
            return "updated";
        case Kind::Skipped:
            return "skipped";
        case Kind::Failed:
            return "failed";
        case Kind::Bootloader:
            return "bootloader";
        case Kind::NotAttempted:
            break;
    }
    return "not_attempted";
}

Json IdentityOrNull(const std::optional<IdentityBlock>& block) {
    return block ? Json(FormatIdentityBytes(*block)) : Json(nullptr);
}

Json ProductOrNull(const std::optional<IdentityBlock>& block) {
    return block ? Json(GetProductText(*block)) : Json(nullptr);
}

std::size_t Count(const std::vector<ControllerOutcome>& outcomes, Kind kind) {
    return static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(),
                      [kind](const ControllerOutcome& o) { return o.kind == kind; }));
}

const char* KindText(Kind kind) {
    if (kind == Kind::NotAttempted) return "not attempted";
    if (kind == Kind::Bootloader) return "not taken";
    return KindName(kind);
}

std::string SummaryLine(const ControllerOutcome& o) {
    std::string line = "  " + o.name + (o.port.empty() ? "" : " (port " + o.port + ")");
    if (o.kind == Kind::Updated)
        return line + " -> " +
               (o.after ? GetProductText(*o.after) : std::string("(not seen yet)")) + ": updated";
    return line + ": " + KindText(o.kind) + (o.reason.empty() ? "" : " (" + o.reason + ")");
}

}  // namespace

Json OutcomeJson(const ControllerOutcome& o) {
    return {{"controller",
             {{"name", o.name},
              {"port", o.port.empty() ? Json(nullptr) : Json(o.port)},
              {"result", KindName(o.kind)},
              {"identity_before", IdentityOrNull(o.before)},
              {"product_before", ProductOrNull(o.before)},
              {"identity_after", IdentityOrNull(o.after)},
              {"product_after", ProductOrNull(o.after)},
              {"reason", o.reason.empty() ? Json(nullptr) : Json(o.reason)}}}};
}

void PrintSummary(const std::vector<ControllerOutcome>& outcomes, bool json) {
    if (json) {
        Json counts = Json::object();
        for (const Kind kind :
             {Kind::Updated, Kind::Skipped, Kind::Failed, Kind::NotAttempted, Kind::Bootloader})
            counts[KindName(kind)] = Count(outcomes, kind);
        PrintJsonLine("summary", {{"summary", counts}});
        return;
    }
    std::printf("Summary:\n");
    for (const ControllerOutcome& o : outcomes) std::printf("%s\n", SummaryLine(o).c_str());
}

int SummaryExitCode(const std::vector<ControllerOutcome>& outcomes) {
    const std::size_t fitting = Count(outcomes, Kind::Updated) + Count(outcomes, Kind::Failed) +
                                Count(outcomes, Kind::NotAttempted);
    if (fitting == 0) return kExitRefused;
    return Count(outcomes, Kind::Updated) == fitting ? kExitSuccess : kExitUpdateFailed;
}

}  // namespace tavelin::cli
