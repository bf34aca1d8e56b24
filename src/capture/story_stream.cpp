// SPDX-License-Identifier: Apache-2.0
#include "capture/story_stream.h"

#include <utility>

#include "capture/capture_transfers.h"

namespace tavelin::capture {
namespace {

template <typename Input>
StreamedStory Stream(Input& input, bool partial, std::string& error, std::size_t chunk) {
    StoryTeller teller;
    std::size_t transfers = 0;
    TransferMatcher matcher([&teller, &transfers](RegisterTransfer&& t) {
        teller.Add(t);
        ++transfers;
    });
    const StreamedPackets read = StreamPackets(
        input, [&matcher](PcapPacket&& packet) { matcher.Add(packet); }, error, chunk);
    StreamedStory out;
    out.file = read.file;
    out.peakBufferBytes = read.peakBufferBytes;
    if (!read.read) return out;
    matcher.Finish();
    out.transfers = matcher.AnyRegister() ? transfers : 0;
    out.mostWaitingTransfers = matcher.MostWaiting();
    out.mostProgrammedBytes = teller.MostProgrammedBytes();
    out.story = teller.Finish(read.cutOff || partial);
    return out;
}

}  // namespace

StreamedStory StreamStory(const std::filesystem::path& file, bool partial, std::string& error,
                          std::size_t chunk) {
    return Stream(file, partial, error, chunk);
}

StreamedStory StreamStory(std::istream& in, bool partial, std::string& error, std::size_t chunk) {
    return Stream(in, partial, error, chunk);
}

}  // namespace tavelin::capture
