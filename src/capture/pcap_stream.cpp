// SPDX-License-Identifier: Apache-2.0
#include "capture/pcap_stream.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

namespace tavelin::capture {
std::span<const std::uint8_t> SpanSource::Peek(std::size_t count) {
    return m_bytes.subspan(m_offset, std::min(count, m_bytes.size() - m_offset));
}

void SpanSource::Skip(std::size_t count) {
    m_offset += count;
}

std::span<const std::uint8_t> StreamSource::Peek(std::size_t count) {
    if (m_end - m_start < count && !m_ended) {
        // Only the bytes not yet skipped move, fewer than `count`.
        if (m_start > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
            m_end -= m_start;
            m_start = 0;
        }
        const std::size_t size = std::max(count, m_chunk);
        if (m_buffer.size() < size) {
            m_buffer.reserve(size);
            m_buffer.resize(size);
        }
        while (m_end < count && !m_ended) {
            m_in.read(reinterpret_cast<char*>(m_buffer.data() + m_end),
                      static_cast<std::streamsize>(m_buffer.size() - m_end));
            m_end += static_cast<std::size_t>(m_in.gcount());
            if (!m_in) {
                m_ended = true;
                m_failed = m_in.bad() || !m_in.eof();
            }
        }
    }
    return {m_buffer.data() + m_start, std::min(count, m_end - m_start)};
}

void StreamSource::Skip(std::size_t count) {
    m_start += count;
    m_offset += count;
}

StreamedPackets StreamPackets(std::istream& in, const PacketSink& sink, std::string& error,
                              std::size_t chunk) {
    StreamedPackets out;
    StreamSource source(in, chunk);
    out.read = ReadPackets(source, sink, out.cutOff, error);
    out.peakBufferBytes = source.PeakBufferBytes();
    if (source.Failed()) {
        out.file = FileStatus::ReadFailed;
        out.read = false;
    }
    return out;
}

StreamedPackets StreamPackets(const std::filesystem::path& file, const PacketSink& sink,
                              std::string& error, std::size_t chunk) {
    StreamedPackets out;
    out.file = ProbeRegularFile(file, std::numeric_limits<std::uintmax_t>::max());
    if (out.file != FileStatus::Ok) return out;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        out.file = FileStatus::OpenFailed;
        return out;
    }
    return StreamPackets(in, sink, error, chunk);
}

namespace {

template <typename Input>
StreamedCapture Stream(Input& input, std::string& error, std::size_t chunk) {
    std::vector<RegisterTransfer> transfers;
    TransferMatcher matcher(
        [&transfers](RegisterTransfer&& t) { transfers.push_back(std::move(t)); });
    const StreamedPackets read = StreamPackets(
        input, [&matcher](PcapPacket&& packet) { matcher.Add(packet); }, error, chunk);
    StreamedCapture out;
    out.file = read.file;
    out.cutOff = read.cutOff;
    out.peakBufferBytes = read.peakBufferBytes;
    if (!read.read) return out;
    matcher.Finish();
    if (!matcher.AnyRegister()) transfers.clear();
    out.transfers = std::move(transfers);
    return out;
}

}  // namespace

StreamedCapture StreamRegisterTransfers(std::istream& in, std::string& error, std::size_t chunk) {
    return Stream(in, error, chunk);
}

StreamedCapture StreamRegisterTransfers(const std::filesystem::path& file, std::string& error,
                                        std::size_t chunk) {
    return Stream(file, error, chunk);
}

}  // namespace tavelin::capture
