// SPDX-License-Identifier: Apache-2.0
#pragma once
// explain's whole path over a capture file, streamed: packets go from the reader into the
// transfer matcher and transfers into the story as they come, so the memory it takes does not
// grow with the capture, only with what the story says.

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>

#include "base/regular_file.h"
#include "capture/capture_story.h"
#include "capture/pcap_stream.h"

namespace tavelin::capture {

struct StreamedStory {
    FileStatus file = FileStatus::Ok;  // not Ok: the file could not be read
    // nullopt when the file is not such a capture (`error` says why).
    std::optional<CaptureStory> story;
    // The register transfers RegisterTransfers would list: none when the capture holds
    // nothing but enumerations.
    std::size_t transfers = 0;
    // What the reading held at most: the reader's buffer, the transfers waiting for their
    // completions, the flash the run under way programmed.
    std::size_t peakBufferBytes = 0;
    std::size_t mostWaitingTransfers = 0;
    std::size_t mostProgrammedBytes = 0;
};

// The story TellStory tells of the capture's register transfers. `partial`: the file is known
// to be cut off whatever it holds (the `.partial` of a program that did not finish).
[[nodiscard]] StreamedStory StreamStory(const std::filesystem::path& file, bool partial,
                                        std::string& error,
                                        std::size_t chunk = StreamSource::kDefaultChunk);
// The same for a stream already open.
[[nodiscard]] StreamedStory StreamStory(std::istream& in, bool partial, std::string& error,
                                        std::size_t chunk = StreamSource::kDefaultChunk);

}  // namespace tavelin::capture
