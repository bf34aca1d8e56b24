// SPDX-License-Identifier: Apache-2.0
#include "capture/capture_file.h"
#include "capture/pcap_reader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavelin::capture {

using namespace usb;

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const char* name) {
    fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TransferRecord OneRead() {
    TransferRecord record;
    record.devicePath = "sim:0/app#1";
    record.setup = SetupPacket{0xC0, 0x81, 0, 0xB500, 5};
    record.data = {0xE0, 0x01, 0x02, 0xC2, 0x12};
    record.ok = true;
    return record;
}

std::size_t FileCount(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(CaptureFileTest, WritesBesideTheFinalNameAndRenamesAtTheEnd) {
    const fs::path dir = FreshDir("capture_file_ok");
    std::string error;
    auto capture = CaptureFile::Create(dir / "run.pcap", {}, error);
    ASSERT_TRUE(capture) << error;
    capture->Append(OneRead());
    EXPECT_FALSE(fs::exists(dir / "run.pcap"));
    EXPECT_EQ(FileCount(dir), 1u);  // the .partial file
    ASSERT_TRUE(capture->Commit(error)) << error;
    EXPECT_TRUE(fs::is_regular_file(dir / "run.pcap"));
    EXPECT_EQ(FileCount(dir), 1u);
    const auto packets = ReadPcap(dir / "run.pcap", error);
    ASSERT_TRUE(packets) << error;
    EXPECT_EQ(packets->size(), 2u);
}

TEST(CaptureFileTest, ACaptureThatCannotTakeItsNameIsAFailure) {
    const fs::path dir = FreshDir("capture_file_blocked");
    std::string error;
    auto capture = CaptureFile::Create(dir / "run.pcap", {}, error);
    ASSERT_TRUE(capture) << error;
    capture->Append(OneRead());
    // Something took the name during the run.
    fs::create_directories(dir / "run.pcap" / "inside");
    EXPECT_FALSE(capture->Commit(error));
    EXPECT_THAT(error, ::testing::HasSubstr("cannot rename the capture"));
    EXPECT_FALSE(capture->Commit(error)) << "a failure stays a failure";
}

TEST(CaptureFileTest, ADirectoryWithoutWritePermissionIsRefusedAtOnce) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may create files in any directory";
    const fs::path dir = FreshDir("capture_file_read_only");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(CaptureFile::Create(dir / "run.pcap", {}, error));
    EXPECT_THAT(error, ::testing::HasSubstr("Permission denied"));
    fs::permissions(dir, fs::perms::owner_all);
}

// A full disk at the start, made with a file size limit of 0 on this process while the
// capture is created: the header cannot be written, and no empty .partial may stay.
TEST(CaptureFileTest, ACaptureThatCannotStartLeavesNothingBehind) {
    const fs::path dir = FreshDir("capture_file_full");
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit none = previous;
    none.rlim_cur = 0;
    struct sigaction ignore {
    }, previousAction{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    std::string error;
    const auto capture = CaptureFile::Create(dir / "run.pcap", {}, error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_FALSE(capture);
    EXPECT_THAT(error, ::testing::HasSubstr("File too large"));
    EXPECT_EQ(FileCount(dir), 0u);
}

// Valid final names up to the limit of 255 bytes get a temporary name within it, cut at a
// character boundary; the capture works under each of them.
TEST(CaptureFileTest, TemporaryNamesStayWithinTheNameLimit) {
    const fs::path dir = FreshDir("capture_file_long");
    const std::string wide = "\xE5\x9B\xBA";  // 3 bytes in UTF-8
    for (const std::string& name :
         {std::string(241, 'a'), std::string(255, 'b'), std::string(85, 'x') + [&] {
              std::string text;
              for (int i = 0; i < 56; ++i) text += wide;
              return text;
          }()}) {
        const fs::path partial = PartialName(dir / name, 0xABCDEF);
        const std::string file = partial.filename().string();
        EXPECT_LE(file.size(), 255u) << name.size();
        EXPECT_THAT(file, ::testing::EndsWith(".abcdef.partial"));
        const std::size_t kept = file.size() - 15;
        EXPECT_EQ(file.substr(0, kept), name.substr(0, kept));
        if (kept < name.size()) {
            EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0u, 0x80u)
                << "no character cut in the middle";
        }
        std::string error;
        auto capture = CaptureFile::Create(dir / name, {}, error);
        ASSERT_TRUE(capture) << name.size() << ": " << error;
        capture->Append(OneRead());
        ASSERT_TRUE(capture->Commit(error)) << error;
        EXPECT_TRUE(ReadPcap(dir / name, error)) << error;
    }
    EXPECT_EQ(FileCount(dir), 3u);
}

TEST(CaptureFileTest, APathTooLongIsSaidToBeTooLong) {
    const fs::path dir = FreshDir("capture_file_too_long");
    std::string error;
    EXPECT_FALSE(CaptureFile::Create(dir / std::string(256, 'n'), {}, error));
    EXPECT_THAT(error, ::testing::HasSubstr("too long"));
    fs::path deep = dir;
    for (int i = 0; i < 20; ++i) deep /= std::string(250, 'd');
    EXPECT_FALSE(CaptureFile::Create(deep / "run.pcap", {}, error));
    EXPECT_THAT(error, ::testing::HasSubstr("the path is too long"));
    EXPECT_THAT(error, ::testing::Not(::testing::HasSubstr("does not exist")));
}

TEST(CaptureFileTest, RecordsAreWholeInTheFileAsSoonAsAppended) {
    const fs::path dir = FreshDir("capture_file_streamed");
    std::string error;
    auto capture = CaptureFile::Create(dir / "run.pcap", {}, error);
    ASSERT_TRUE(capture) << error;
    for (int i = 0; i < 3; ++i) capture->Append(OneRead());
    // Read while the capture is open, as after a kill.
    const auto packets = ReadPcap(capture->TemporaryPath(), error);
    ASSERT_TRUE(packets) << error;
    EXPECT_EQ(packets->size(), 6u);
}

}  // namespace
}  // namespace tavelin::capture
