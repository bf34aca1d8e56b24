// SPDX-License-Identifier: Apache-2.0
#include "base/regular_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kCap = 16;

fs::path Scratch() {
    fs::path dir = fs::path(::testing::TempDir()) / "tavelin_regular_file";
    fs::create_directories(dir);
    return dir;
}

fs::path WriteFile(const std::string& name, const std::string& contents) {
    fs::path path = Scratch() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
}

TEST(ReadRegularFile, ReadsAWholeFileUpToTheCap) {
    const FileContents file = ReadRegularFile(WriteFile("exact.bin", std::string(kCap, 'x')), kCap);
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(file.bytes, std::vector<std::uint8_t>(kCap, 'x'));
    const FileContents empty = ReadRegularFile(WriteFile("empty.bin", ""), kCap);
    ASSERT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.bytes.empty());
}

struct BadFileRow {
    const char* name;
    fs::path (*make)();
    FileStatus status;
};

// Each of these would block, never end, or read nothing useful if opened as a stream.
const BadFileRow kBadFiles[] = {
    {"Directory", [] { return Scratch(); }, FileStatus::NotRegular},
    {"Fifo",
     [] {
         fs::path fifo = Scratch() / "fifo";
         fs::remove(fifo);
         ::mkfifo(fifo.c_str(), 0600);
         return fifo;
     },
     FileStatus::NotRegular},
    {"EndlessDevice", [] { return fs::path("/dev/zero"); }, FileStatus::NotRegular},
    {"OneByteTooMany", [] { return WriteFile("big.bin", std::string(kCap + 1, 'x')); },
     FileStatus::TooLarge},
    {"Missing", [] { return Scratch() / "missing.bin"; }, FileStatus::Missing},
    {"BelowAFile", [] { return WriteFile("plain.bin", "x") / "inner.bin"; }, FileStatus::Missing},
};

class ReadRegularFileRefuses : public ::testing::TestWithParam<BadFileRow> {};

TEST_P(ReadRegularFileRefuses, WithoutReadingAnything) {
    const fs::path path = GetParam().make();
    EXPECT_EQ(ProbeRegularFile(path, kCap), GetParam().status);
    const FileContents file = ReadRegularFile(path, kCap);
    EXPECT_EQ(file.status, GetParam().status);
    EXPECT_TRUE(file.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadRegularFileRefuses, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Files under /proc report a size of 0 and hold more: the cap must hold against what is read,
// not against the size the file system reports.
TEST(ReadRegularFile, CapsAFileThatReportsSizeZeroButHoldsMore) {
    const fs::path maps = "/proc/self/maps";
    if (!fs::is_regular_file(maps) || fs::file_size(maps) != 0)
        GTEST_SKIP() << "no /proc file of reported size 0";
    EXPECT_EQ(ProbeRegularFile(maps, kCap), FileStatus::Ok) << "the reported size passes";
    const FileContents capped = ReadRegularFile(maps, kCap);
    EXPECT_EQ(capped.status, FileStatus::TooLarge);
    EXPECT_TRUE(capped.bytes.empty());

    const FileContents whole = ReadRegularFile("/proc/sys/kernel/ostype", kCap);
    ASSERT_TRUE(whole.Ok()) << "a small one is read whole despite its reported size";
    EXPECT_EQ(std::string(whole.bytes.begin(), whole.bytes.end()), "Linux\n");
}

TEST(DescribeFileStatus, IsAPhraseThatFollowsTheFileName) {
    EXPECT_EQ(DescribeFileStatus(FileStatus::TooLarge, 1024), "is larger than 1024 bytes");
    EXPECT_EQ(DescribeFileStatus(FileStatus::NotRegular, 1),
              "is not a regular file (a directory, pipe or device)");
}

}  // namespace
}  // namespace tavelin
