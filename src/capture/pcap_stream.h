// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading a capture in pieces: the pcap and pcapng readers take their bytes from a ByteSource,
// either bytes already in memory or a file read chunk by chunk, and hand each packet on as
// they decode it, so the file itself is never held whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "capture/capture_transfers.h"
#include "capture/usbmon_packet.h"

namespace tavelin::capture {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes from the current offset, fewer only where the bytes end; valid until
    // the next call.
    [[nodiscard]] virtual std::span<const std::uint8_t> Peek(std::size_t count) = 0;
    // Moves on by `count` bytes, no more than the last Peek gave.
    virtual void Skip(std::size_t count) = 0;
    [[nodiscard]] std::size_t Offset() const { return m_offset; }

  protected:
    std::size_t m_offset = 0;
};

class SpanSource final : public ByteSource {
  public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    [[nodiscard]] std::span<const std::uint8_t> Peek(std::size_t count) override;
    void Skip(std::size_t count) override;

  private:
    std::span<const std::uint8_t> m_bytes;
};

// Keeps only the bytes not yet skipped: a chunk, or one record when a record is larger.
class StreamSource final : public ByteSource {
  public:
    static constexpr std::size_t kDefaultChunk = std::size_t{1} << 20;

    explicit StreamSource(std::istream& in, std::size_t chunk = kDefaultChunk)
        : m_in(in), m_chunk(chunk) {}
    [[nodiscard]] std::span<const std::uint8_t> Peek(std::size_t count) override;
    void Skip(std::size_t count) override;

    // A read failed before the end of the stream: what was read is not all there is.
    [[nodiscard]] bool Failed() const { return m_failed; }
    // The most bytes the buffer ever held (its capacity).
    [[nodiscard]] std::size_t PeakBufferBytes() const { return m_buffer.capacity(); }

  private:
    std::istream& m_in;
    std::size_t m_chunk;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;  // of the bytes not yet skipped
    std::size_t m_end = 0;    // of the bytes read
    bool m_ended = false;
    bool m_failed = false;
};

using PacketSink = std::function<void(PcapPacket&&)>;

// As ParsePcapUpToCut, over a source, handing each packet to `sink` in file order; false with
// the reason in `error` where ParsePcapUpToCut gives nullopt (packets may have been handed on).
[[nodiscard]] bool ReadPackets(ByteSource& source, const PacketSink& sink, bool& cutOff,
                               std::string& error);

struct StreamedPackets {
    FileStatus file = FileStatus::Ok;  // not Ok: the file could not be read
    bool read = false;                 // false: not such a capture (`error` says why)
    bool cutOff = false;
    std::size_t peakBufferBytes = 0;
};

// Reads a capture file in chunks of `chunk` bytes, handing each packet to `sink` as it is
// decoded. A file of any size is read; only a regular file is opened.
[[nodiscard]] StreamedPackets StreamPackets(const std::filesystem::path& file,
                                            const PacketSink& sink, std::string& error,
                                            std::size_t chunk = StreamSource::kDefaultChunk);
// The same for a stream already open.
[[nodiscard]] StreamedPackets StreamPackets(std::istream& in, const PacketSink& sink,
                                            std::string& error,
                                            std::size_t chunk = StreamSource::kDefaultChunk);

struct StreamedCapture {
    FileStatus file = FileStatus::Ok;  // not Ok: the file could not be read
    // nullopt when the file is not such a capture (`error` says why).
    std::optional<std::vector<RegisterTransfer>> transfers;
    bool cutOff = false;
    std::size_t peakBufferBytes = 0;
};

// The register transfers of a capture file, as RegisterTransfers lists them, read as
// StreamPackets reads it: the packets are matched as they come, never held, but the list
// holds every transfer (StreamStory holds none).
[[nodiscard]] StreamedCapture StreamRegisterTransfers(
    const std::filesystem::path& file, std::string& error,
    std::size_t chunk = StreamSource::kDefaultChunk);
// The same for a stream already open.
[[nodiscard]] StreamedCapture StreamRegisterTransfers(
    std::istream& in, std::string& error, std::size_t chunk = StreamSource::kDefaultChunk);

}  // namespace tavelin::capture
