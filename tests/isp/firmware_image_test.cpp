// SPDX-License-Identifier: Apache-2.0
#include "isp/firmware_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "support/sparse_file.h"
#include "support/temp_file.h"

namespace tavelin {
namespace {

namespace fs = std::filesystem;

using testing::TestFile;
using testing::WriteTestFile;

// A stream that claims `claimed` bytes but delivers only `delivered` before its medium fails,
// as a file on a removed stick or a flaky network share would.
class FailingBuf final : public std::streambuf {
  public:
    // The whole delivered part becomes the get area at once. With no underflow override, the base
    // class answers end of file once those bytes are used up, so a read of 100 from 40 delivered
    // comes up short.
    FailingBuf(std::streamoff claimed, std::size_t delivered)
        : m_claimed(claimed), m_data(delivered, 'x') {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

  protected:
    // The claimed length shows only through a seek to the end, the usual way to size a stream.
    // Going there empties the get area, and m_atEnd keeps the later position query answering with
    // the claim instead of the number of bytes held.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        if (dir == std::ios::end) {
            m_atEnd = true;
            setg(m_data.data(), m_data.data() + m_data.size(), m_data.data() + m_data.size());
            return pos_type(m_claimed + off);
        }
        if (dir == std::ios::cur && off == 0)
            return pos_type(m_atEnd ? m_claimed : off_type(gptr() - eback()));
        // Going back to the start ends the claim and makes the delivered bytes readable again.
        // Offsets past them are refused, even those below the claimed length.
        if (dir == std::ios::beg && off >= 0 && off <= off_type(m_data.size())) {
            m_atEnd = false;
            setg(m_data.data(), m_data.data() + off, m_data.data() + m_data.size());
            return pos_type(off);
        }
        // An offset of -1 is how a stream buffer reports a failed seek.
        return pos_type(off_type(-1));
    }
    // An absolute seek arrives here rather than in seekoff, so it is passed on to keep both kinds
    // in step.
    pos_type seekpos(pos_type pos, std::ios::openmode mode) override {
        return seekoff(off_type(pos), std::ios::beg, mode);
    }

  private:
    std::streamoff m_claimed;
    std::string m_data;
    bool m_atEnd = false;
};

// The bytes include 0x1A and the pair 0x0D 0x0A, which a text-mode read on Windows would cut short
// or translate.
TEST(ReadWholeFile, ReadsEveryByte) {
    const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x1A, 0x0D, 0x0A, 0x80};
    const FileBytes file = ReadWholeFile(WriteTestFile("six.bin", bytes));
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(file.bytes, bytes);
}

// No bytes is a valid result here, so callers have to tell failure by the status and not by an
// empty vector.
TEST(ReadWholeFile, EmptyFileIsAnEmptyImage) {
    const FileBytes file = ReadWholeFile(WriteTestFile("empty.bin", {}));
    EXPECT_TRUE(file.Ok());
    EXPECT_TRUE(file.bytes.empty());
}

TEST(ReadWholeFile, MissingFileFailsToOpen) {
    const FileBytes file = ReadWholeFile(TestFile("does-not-exist.bin"));
    EXPECT_EQ(file.status, FileReadStatus::OpenFailed);
    EXPECT_TRUE(file.bytes.empty());
}

// The exact status is left open, only success is ruled out.
TEST(ReadWholeFile, DirectoryIsNoImage) {
    const fs::path dir = TestFile("dir.bin");
    fs::create_directories(dir);
    EXPECT_FALSE(ReadWholeFile(dir).Ok());
}

// A sparse file: the length check has to refuse it before anything is allocated or read.
TEST(ReadWholeFile, RefusesFileLongerThanASigned32BitCount) {
    const fs::path path = WriteTestFile("huge.bin", {0x01});
    // One byte is grown to 2147483648, one more than a signed 32-bit count holds. The macro is
    // needed because a fatal failure inside the helper would return from the helper alone.
    ASSERT_NO_FATAL_FAILURE(
        testing::GrowSparse(path, std::uintmax_t{std::numeric_limits<std::int32_t>::max()} + 1));
    const FileBytes file = ReadWholeFile(path);
    // Removed ahead of the checks, so a failing one does not leave the huge file behind.
    fs::remove(path);
    EXPECT_EQ(file.status, FileReadStatus::TooLarge);
    EXPECT_TRUE(file.bytes.empty());
}

// The 40 bytes that did arrive must not be handed out as a shorter image.
TEST(ReadWholeStream, ReadThatStopsPartWayIsAFailure) {
    FailingBuf buf(/*claimed=*/100, /*delivered=*/40);
    std::istream in(&buf);
    const FileBytes file = ReadWholeStream(in);
    EXPECT_EQ(file.status, FileReadStatus::ReadFailed);
    EXPECT_TRUE(file.bytes.empty());
}

TEST(ReadWholeStream, CompleteStreamIsRead) {
    FailingBuf buf(/*claimed=*/40, /*delivered=*/40);
    std::istream in(&buf);
    const FileBytes file = ReadWholeStream(in);
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(file.bytes, std::vector<std::uint8_t>(40, 'x'));
}

TEST(ImageFileReader, ReadsEveryByteIntoItsBuffer) {
    const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x1A, 0x0D, 0x0A, 0x80};
    ImageFileReader file(WriteTestFile("six-read.bin", bytes));
    ASSERT_EQ(file.Status(), FileReadStatus::Ok);
    ASSERT_EQ(file.Length(), bytes.size());
    const std::unique_ptr<std::uint8_t[]> read = file.ReadAll();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(read.get(), read.get() + bytes.size()), bytes);
}

TEST(ImageFileReader, SaysWhyAFileCannotBeOpened) {
    const fs::path dir = TestFile("dir-read.bin");
    fs::create_directories(dir);
    const fs::path huge = WriteTestFile("huge-read.bin", {0x01});
    ASSERT_NO_FATAL_FAILURE(testing::GrowSparse(huge, kMaxImageFileBytes + 1));
    struct Row {
        const char* name;
        fs::path path;
        FileReadStatus status;
    };
    const Row rows[] = {
        {"missing", TestFile("missing-read.bin"), FileReadStatus::OpenFailed},
        {"directory", dir, FileReadStatus::OpenFailed},
        {"beyond the cap", huge, FileReadStatus::TooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImageFileReader file(row.path);
        EXPECT_EQ(file.Status(), row.status);
        EXPECT_EQ(file.ReadAll(), nullptr);
    }
    fs::remove(huge);
}

// Changed between opening and reading: the bytes read are not the file that was opened.
TEST(ImageFileReader, FileThatChangesLengthAfterOpeningIsAReadFailure) {
    const std::vector<std::uint8_t> bytes(300, 0x5A);
    struct Row {
        const char* name;
        std::uintmax_t newLength;
    };
    for (const Row& row : {Row{"grew", 301}, Row{"shrank", 299}}) {
        SCOPED_TRACE(row.name);
        const fs::path path = WriteTestFile("changing.bin", bytes);
        ImageFileReader file(path);
        ASSERT_EQ(file.Status(), FileReadStatus::Ok);
        fs::resize_file(path, row.newLength);
        EXPECT_EQ(file.ReadAll(), nullptr);
        EXPECT_EQ(file.Status(), FileReadStatus::ReadFailed);
    }
}

TEST(ImageIdentity, IsTheFiveBytesAt0x2040) {
    // The 0x55 fill makes a read from a wrong offset visible, as none of the expected values
    // equals it.
    std::vector<std::uint8_t> image(0x2100, 0x55);
    const std::vector<std::uint8_t> block = {0xE0, 0x00, 0x00, 0xC2, 0x13};
    std::copy(block.begin(), block.end(), image.begin() + 0x2040);
    const auto identity = ImageIdentity(image);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->Marker(), 0xE0);
    EXPECT_EQ(identity->ProductCode(), 0xC2);
    EXPECT_EQ(identity->Version(), 0x13);
}

// The block takes 0x2040 to 0x2044, so a length of 0x2045 already holds all five bytes and is
// still refused. The limit is strict: 0x2046 is the first length accepted.
TEST(ImageIdentity, OnlyAFileLongerThan0x2045CarriesOne) {
    struct Row {
        const char* name;
        std::size_t length;
        bool carries;
    };
    const Row rows[] = {
        {"empty", 0, false},
        {"below block", 0x2040, false},
        {"exactly up to block end", 0x2045, false},
        {"one byte more", 0x2046, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> image(row.length, 0xE0);
        // The check by length and the extraction have to agree at each boundary.
        EXPECT_EQ(CarriesIdentityBlock(row.length), row.carries);
        EXPECT_EQ(ImageIdentity(image).has_value(), row.carries);
    }
}

}  // namespace
}  // namespace tavelin
