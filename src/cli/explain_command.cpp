// SPDX-License-Identifier: Apache-2.0
#include "cli/explain_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/path_text.h"
#include "base/regular_file.h"
#include "capture/capture_story.h"
#include "capture/explain_report.h"
#include "capture/story_stream.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/json_line.h"

namespace tavelin::cli {

using namespace capture;

namespace {

constexpr std::string_view kPartialSuffix = ".partial";

// What a program that did not finish leaves behind is named FILE.<random>.partial.
bool NamedPartial(const std::string& path) {
    return path.size() >= kPartialSuffix.size() &&
           path.compare(path.size() - kPartialSuffix.size(), kPartialSuffix.size(),
                        kPartialSuffix) == 0;
}

// Read in chunks and told as it is read: the capture of the largest image is several hundred
// megabytes, and neither it nor its transfers are ever held.
std::optional<CaptureStory> Tell(const std::string& path) {
    std::string error;
    StreamedStory streamed = StreamStory(PathFromUtf8(path), NamedPartial(path), error);
    if (streamed.file != FileStatus::Ok) {
        // No cap: TooLarge cannot come back.
        PrintError(path + " " + DescribeFileStatus(streamed.file, 0) + ".");
        return std::nullopt;
    }
    if (!streamed.story) {
        PrintError(path + " is not a USB capture Tavelin can read: " + error + ".");
        return std::nullopt;
    }
    if (streamed.transfers == 0) {
        PrintError(path + " holds no transfer of a KORVAN controller.");
        return std::nullopt;
    }
    return std::move(streamed.story);
}

}  // namespace

CLI::App* ExplainCommand::Register(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("explain", "Tell what happened in the USB capture of an update");
    sub->add_option("CAPTURE", m_capture, "Capture file (--capture, or a usbmon pcap or pcapng)")
        ->required();
    sub->add_flag("--json", m_json, "Print as JSON");
    return sub;
}

int ExplainCommand::Run(const GlobalOptions& /*options*/) {
    const std::optional<CaptureStory> told = Tell(m_capture);
    if (!told) return kExitUsage;
    const CaptureStory& story = *told;
    if (m_json) {
        PrintJsonLine("explanation", StoryJson(story));
    } else {
        std::printf("%s", StoryText(story).c_str());
    }
    const bool allCompleted =
        std::all_of(story.runs.begin(), story.runs.end(),
                    [](const RunStory& r) { return r.verdict == Verdict::Completed; });
    return allCompleted ? kExitSuccess : kExitUpdateFailed;
}

}  // namespace tavelin::cli
