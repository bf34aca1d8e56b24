// SPDX-License-Identifier: Apache-2.0
// explain reads a capture file in chunks. Each row is a capture (the fuzzers' seeds, rewritten
// in the other shapes a capture comes in) that must tell the same story, to the byte, read
// whole or in chunks of any size, whole or cut off anywhere. Then lengths that would make the
// reader hold what a record only claims, a read that fails, and a file past the old cap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/capture_story.h"
#include "capture/capture_transfers.h"
#include "capture/explain_report.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_stream.h"
#include "capture/story_stream.h"
#include "support/capture_formats.h"
#include "support/sparse_file.h"
#include "support/temp_file.h"

namespace tavelin::capture {
namespace {

using tavelin::testing::AsClassicPcap;
using tavelin::testing::AsPcapng;
using tavelin::testing::CaptureBytes;
using tavelin::testing::Endian;

// Chunks smaller than any record, and one larger than every fixture.
constexpr std::size_t kChunks[] = {1, 13, 64, 4096};

// Puts all compared fields into one line, so lists of transfers can be compared as strings and a
// mismatch prints readably.
std::string TransferText(const RegisterTransfer& t) {
    std::ostringstream out;
    out << t.device << ' ' << t.timeUs << ' ' << t.endUs << ' ' << t.read << ' ' << t.reg << ' '
        << t.length << ' ' << t.completed << ' ' << t.status << ':';
    // Without the conversion to int the stream would write each byte as a character.
    for (const std::uint8_t byte : t.data) out << ' ' << int{byte};
    return out.str();
}

// What explain makes of a capture, as far as the reader decides it.
struct Explained {
    // The defaults stand for what was never reached: a refused capture keeps only its error, and
    // one without transfers has no text or JSON.
    bool read = false;
    std::string error;
    bool cutOff = false;
    std::vector<std::string> transfers;
    std::string text;
    std::string json;
};

// Both ways of reading end here, so any difference between two results comes from the reading and
// not from how the story is told.
Explained Tell(std::optional<std::vector<RegisterTransfer>> transfers, bool cutOff,
               std::string error) {
    Explained out;
    out.read = transfers.has_value();
    out.error = std::move(error);
    // The cut flag is left unset for a refused capture, so the two readers are not compared on a
    // value that has no meaning after an error.
    if (!transfers) return out;
    out.cutOff = cutOff;
    for (const RegisterTransfer& t : *transfers) out.transfers.push_back(TransferText(t));
    // A capture with no transfers is a valid result but has no story, so `TellStory` is called
    // only with at least one.
    if (transfers->empty()) return out;
    const CaptureStory story = TellStory(*transfers, cutOff);
    out.text = StoryText(story);
    out.json = StoryJson(story).dump();
    return out;
}

// The reference result: the whole file is parsed in memory, then its packets are paired into
// transfers.
Explained ReadWhole(const CaptureBytes& bytes) {
    bool cutOff = false;
    std::string error;
    const auto packets = ParsePcapUpToCut(bytes, cutOff, error);
    return Tell(packets ? std::optional(RegisterTransfers(*packets)) : std::nullopt, cutOff, error);
}

Explained ReadStreamed(const CaptureBytes& bytes, std::size_t chunk) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string error;
    StreamedCapture streamed = StreamRegisterTransfers(in, error, chunk);
    // The file status tells whether the bytes could be read. Malformed contents still give Ok here
    // and are reported through `error`.
    EXPECT_EQ(streamed.file, FileStatus::Ok);
    return Tell(std::move(streamed.transfers), streamed.cutOff, error);
}

// The story told as the file is read, beside the whole file's: all but the list of transfers,
// which is never made.
void ExpectSameStory(const CaptureBytes& bytes, std::size_t chunk, bool partial) {
    bool cutOff = false;
    std::string wholeError;
    const auto packets = ParsePcapUpToCut(bytes, cutOff, wholeError);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string error;
    const StreamedStory streamed = StreamStory(in, partial, error, chunk);
    EXPECT_EQ(streamed.file, FileStatus::Ok);
    // Stops here if only one side succeeded, because the lines below dereference both results. The
    // ASSERT macros return from the function, which is why it has to return void.
    ASSERT_EQ(streamed.story.has_value(), packets.has_value());
    EXPECT_EQ(error, wholeError);
    if (!packets) return;
    const std::vector<RegisterTransfer> transfers = RegisterTransfers(*packets);
    // The streamed story reports a count in place of the list, so the count is all that can be
    // compared with the transfers.
    ASSERT_EQ(streamed.transfers, transfers.size());
    if (transfers.empty()) return;
    // `partial` marks a story as incomplete even when the file ends cleanly, so the whole-file
    // story gets the same mark when either condition holds.
    const CaptureStory whole = TellStory(transfers, cutOff || partial);
    EXPECT_EQ(streamed.story->cutOff, whole.cutOff);
    EXPECT_EQ(StoryText(*streamed.story), StoryText(whole));
    EXPECT_EQ(StoryJson(*streamed.story).dump(), StoryJson(whole).dump());
}

// Compares field by field, so that a failure names the part that differs.
void ExpectSame(const Explained& whole, const Explained& streamed) {
    EXPECT_EQ(streamed.read, whole.read);
    EXPECT_EQ(streamed.error, whole.error);
    EXPECT_EQ(streamed.cutOff, whole.cutOff);
    EXPECT_EQ(streamed.transfers, whole.transfers);
    EXPECT_EQ(streamed.text, whole.text);
    EXPECT_EQ(streamed.json, whole.json);
}

// A file that cannot be opened gives an empty vector and no error.
CaptureBytes FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CaptureBytes UpdateCompleted() {
    return FileBytes(std::filesystem::path(TAVELIN_TEST_SOURCES) /
                     "fuzz/corpus/explain/update_completed.pcap");
}

struct CaptureRow {
    std::string name;
    CaptureBytes bytes;
};

void PrintTo(const CaptureRow& row, std::ostream* out) {
    *out << row.name;
}

// This runs while the tests are being registered, before any of them starts, so the folders must
// already be in place then.
std::vector<CaptureRow> Captures() {
    std::vector<CaptureRow> rows;
    for (const char* corpus : {"fuzz/corpus/explain", "fuzz/corpus/pcap", "capture/data"}) {
        const auto folder = std::filesystem::path(TAVELIN_TEST_SOURCES) / corpus;
        // A missing folder adds no rows and does not stop the others from being read.
        if (!std::filesystem::is_directory(folder)) continue;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        // The order in which a directory is listed is unspecified. Sorting keeps the order of the
        // rows the same on every machine.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The folder name in front keeps files of the same name in different folders apart.
            // Other characters become underscores, since the result is used as a test name.
            std::string name = folder.filename().string() + "_" + file.stem().string();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            const CaptureBytes bytes = FileBytes(file);
            // Only files from the explain folder with more than 100 bytes are rewritten in other
            // shapes. The rest are used just as they are.
            const bool written = name.starts_with("explain_") && bytes.size() > 100;
            rows.push_back({name, bytes});
            if (!written) continue;
            // The unchanged file is already in the list at this point, so a capture that cannot be
            // split into records still gets its own row.
            try {
                constexpr auto kMmapped = kLinkTypeUsbLinuxMmapped;
                rows.push_back(
                    {name + "_BigEndian", AsClassicPcap(bytes, Endian::Big, false, kMmapped)});
                rows.push_back({name + "_NanosecondsBigEndian",
                                AsClassicPcap(bytes, Endian::Big, true, kMmapped)});
                rows.push_back({name + "_LinkType189",
                                AsClassicPcap(bytes, Endian::Little, false, kLinkTypeUsbLinux)});
                rows.push_back({name + "_Pcapng", AsPcapng(bytes, Endian::Little, kMmapped)});
                rows.push_back({name + "_PcapngBigEndian", AsPcapng(bytes, Endian::Big, kMmapped)});
            } catch (const std::invalid_argument&) {
                // a cut-off file is not rewritten
            }
        }
    }
    return rows;
}

class StreamedCaptureTest : public ::testing::TestWithParam<CaptureRow> {};

TEST_P(StreamedCaptureTest, TellsWhatTheWholeFileTells) {
    const CaptureBytes& bytes = GetParam().bytes;
    // The whole-file result does not depend on the chunk size, so it is computed once and compared
    // with each streamed one.
    const Explained whole = ReadWhole(bytes);
    for (const std::size_t chunk : kChunks) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        ExpectSame(whole, ReadStreamed(bytes, chunk));
    }
}

// Cut inside the file header, inside a record's header and inside its data, at the end.
TEST_P(StreamedCaptureTest, CutOffTellsWhatTheWholeCutFileTells) {
    const CaptureBytes& bytes = GetParam().bytes;
    bool sawCut = false;
    // Every byte of the headers, then about 200 places further on.
    const std::size_t step = std::max<std::size_t>(37, bytes.size() / 200 | 1);
    for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 100 ? 1 : step) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const CaptureBytes kept(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const Explained whole = ReadWhole(kept);
        sawCut = sawCut || whole.cutOff;
        // One byte at a time makes each field arrive in pieces, while 64 bytes lets a chunk hold
        // several fields and end inside a record.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}})
            ExpectSame(whole, ReadStreamed(kept, chunk));
    }
    // Guards against a loop that proves nothing: in any file over 100 bytes at least one of the
    // cuts must have been recognised as one.
    if (bytes.size() > 100) {
        EXPECT_TRUE(sawCut);
    }
}

TEST_P(StreamedCaptureTest, StoryToldAsItIsReadIsTheWholeFilesStory) {
    const CaptureBytes& bytes = GetParam().bytes;
    for (const std::size_t chunk : kChunks)
        for (const bool partial : {false, true}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + (partial ? ", partial" : ""));
            ExpectSameStory(bytes, chunk, partial);
        }
    // Half as many places as in the test above, with one chunk size and no `partial`, since the
    // uncut file has already been tried with all of those combinations.
    const std::size_t step = std::max<std::size_t>(37, bytes.size() / 100 | 1);
    for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 100 ? 1 : step) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ExpectSameStory(
            CaptureBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), 64,
            false);
    }
}

std::string RowName(const ::testing::TestParamInfo<CaptureRow>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StreamedCaptureTest, ::testing::ValuesIn(Captures()), RowName);

CaptureBytes ClassicHeader() {
    // A 24-byte little-endian file header: the microsecond magic, version 2.4, zeros for the time
    // zone and accuracy, a snapshot length of 65535 and the link type. The first record therefore
    // starts at offset 24.
    return {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4,
            0,    0,    0,    0,    0, 0, 0,
            0,    0,    0xFF, 0xFF, 0, 0, kLinkTypeUsbLinuxMmapped,
            0,    0,    0};
}

// A record header whose captured length is `length` (little-endian).
void AppendRecordHeader(CaptureBytes& bytes, std::uint32_t length) {
    // Eight zero bytes of time come first, then the captured length, then an original length of
    // zero.
    const std::uint8_t head[16] = {0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(length),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 24),
                                   0,
                                   0,
                                   0,
                                   0};
    bytes.insert(bytes.end(), std::begin(head), std::end(head));
}

constexpr std::size_t kSmallChunk = 4096;

// Refused as before, from its header alone: the reader never holds what the length claims.
TEST(StreamedCapture, RecordClaimingAHugeLengthIsRefusedWithoutHoldingIt) {
    CaptureBytes bytes = ClassicHeader();
    AppendRecordHeader(bytes, 0xFFFFFFF0);
    // Adds 65536 zero bytes. A reader that believed the length would have plenty to go on
    // buffering, so the peak checked below would show it.
    bytes.resize(bytes.size() + 16 * kSmallChunk, 0);  // more than a chunk to read on
    const Explained whole = ReadWhole(bytes);
    ASSERT_FALSE(whole.read);
    EXPECT_EQ(whole.error, "pcap record at offset 24 claims 4294967280 bytes");

    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string error;
    const StreamedCapture streamed = StreamRegisterTransfers(in, error, kSmallChunk);
    EXPECT_FALSE(streamed.transfers);
    EXPECT_EQ(error, whole.error);
    // The refusal must come while the buffer still fits in one chunk, even though the record
    // claims almost 4 GiB.
    EXPECT_LE(streamed.peakBufferBytes, kSmallChunk);
}

TEST(StreamedCapture, PcapngBlockClaimingAHugeLengthIsRefusedWithoutHoldingIt) {
    // A section header block of a length no block may have.
    CaptureBytes bytes = {0x0A, 0x0D, 0x0D, 0x0A, 0xF0, 0xFF, 0xFF, 0xFF, 0x4D, 0x3C, 0x2B, 0x1A};
    // Fills the file up to 65536 bytes in total. The last four bytes given above are the
    // little-endian magic, so the length before them reads as 0xFFFFFFF0, or 4294967280.
    bytes.resize(16 * kSmallChunk, 0);
    const Explained whole = ReadWhole(bytes);
    ASSERT_FALSE(whole.read);
    EXPECT_EQ(whole.error, "pcapng block at offset 0 claims 4294967280 bytes");

    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string error;
    const StreamedCapture streamed = StreamRegisterTransfers(in, error, kSmallChunk);
    EXPECT_FALSE(streamed.transfers);
    EXPECT_EQ(error, whole.error);
    EXPECT_LE(streamed.peakBufferBytes, kSmallChunk);
}

// The buffer stays one chunk however long the file: the records are never all held.
TEST(StreamedCapture, HoldsOneChunkOfALongCapture) {
    const CaptureBytes fixture = UpdateCompleted();
    CaptureBytes bytes = fixture;
    // Each copy leaves out the 24-byte file header, so its records follow directly on the previous
    // ones and the result is one long valid capture.
    for (int copy = 0; copy < 20; ++copy)
        bytes.insert(bytes.end(), fixture.begin() + 24, fixture.end());
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string error;
    const StreamedCapture streamed = StreamRegisterTransfers(in, error, kSmallChunk);
    ASSERT_TRUE(streamed.transfers) << error;
    // Exact equality shows that the buffer was filled to one chunk and did not grow beyond it over
    // the 21 repetitions.
    EXPECT_EQ(streamed.peakBufferBytes, kSmallChunk);
    EXPECT_EQ(streamed.transfers->size(), ReadWhole(bytes).transfers.size());
}

// Serves `good` bytes, then fails as a disk does.
class FailingBuffer : public std::streambuf {
  public:
    // The read area points into `m_good`, so the bytes have to be moved into the member before the
    // pointers are set.
    explicit FailingBuffer(CaptureBytes good) : m_good(std::move(good)) {
        char* begin = reinterpret_cast<char*>(m_good.data());
        setg(begin, begin, begin + m_good.size());
    }

  protected:
    // Called once the good bytes are used up. The istream catches the exception and sets its bad
    // bit, which is how a reader can tell a failing disk from the end of a file.
    int_type underflow() override { throw std::runtime_error("I/O error"); }

  private:
    CaptureBytes m_good;
};

TEST(StreamedCapture, ReadThatFailsIsNotACutOff) {
    const CaptureBytes fixture = UpdateCompleted();
    // 1000 bytes is less than one chunk, so the failure comes while the first chunk is still being
    // filled. The fixture has to be at least that long.
    FailingBuffer buffer(CaptureBytes(fixture.begin(), fixture.begin() + 1000));
    std::istream in(&buffer);
    std::string error;
    const StreamedCapture streamed = StreamRegisterTransfers(in, error, kSmallChunk);
    EXPECT_EQ(streamed.file, FileStatus::ReadFailed);
}

// Once refused at 256 MiB; now the size alone refuses nothing.
TEST(StreamedCapture, FileOverTheOldCapIsRead) {
    const CaptureBytes fixture = UpdateCompleted();
    const auto path = tavelin::testing::WriteTestFile("big.pcap", fixture);
    // A fatal failure inside the helper returns only from the helper. The macro makes it end this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(tavelin::testing::GrowSparse(path, std::uintmax_t{300} * 1024 * 1024));
    std::string error;
    const StreamedCapture streamed = StreamRegisterTransfers(path, error);
    EXPECT_EQ(streamed.file, FileStatus::Ok);
    // The first 16 zero bytes read as a record header with a captured length of 0, which is
    // shorter than any usbmon header. The error's offset equals the fixture's size, so everything
    // before it was read and accepted.
    EXPECT_FALSE(streamed.transfers);  // the zeros after the fixture are no record
    EXPECT_EQ(error, "short usbmon record at offset " + std::to_string(fixture.size()));
    // Removed here so that a file with a length of 300 MiB does not stay in the temporary folder.
    std::filesystem::remove(path);
}

// Some platforms let a directory be opened as a stream, so it has to be reported by its own status
// and not as an empty or cut-off capture.
TEST(StreamedCapture, DirectoryIsNotRead) {
    std::string error;
    EXPECT_EQ(StreamRegisterTransfers(std::filesystem::path(::testing::TempDir()), error).file,
              FileStatus::NotRegular);
}

}  // namespace
}  // namespace tavelin::capture
