// SPDX-License-Identifier: Apache-2.0
#include "cli/capture_file.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavelin::cli {
namespace {

namespace fs = std::filesystem;

// Follows a capture from Create through Append to Commit and looks at the directory in between.
// The transfers go into a temporary file beside the final name, and Commit gives it that name or
// reports why it cannot. FreshDir deletes what an earlier run left, because the tests count files
// and expect the final name to be free.
fs::path FreshDir(const char* name) {
    const fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The requested length of 5 agrees with the five data bytes, so the record is a complete,
// successful read.
usb::TransferRecord OneRead() {
    usb::TransferRecord record;
    record.devicePath = "sim:0/app#1";
    record.setup = usb::SetupPacket{0xC0, 0x81, 0, 0xB500, 5};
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
    const auto packets = usb::ReadPcap(dir / "run.pcap", error);
    ASSERT_TRUE(packets) << error;
    // One transfer becomes two packets, its submission and its completion.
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
    // A file cannot be renamed over a directory, so Commit must fail although the capture itself
    // was written.
    EXPECT_FALSE(capture->Commit(error));
    EXPECT_THAT(error, ::testing::HasSubstr("cannot rename the capture"));
    EXPECT_FALSE(capture->Commit(error)) << "a failure stays a failure";
}

TEST(CaptureFileTest, ADirectoryWithoutWritePermissionIsRefusedAtOnce) {
    // Root bypasses the permission bits, so Create would succeed and the test would fail for the
    // wrong reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root may create files in any directory";
    const fs::path dir = FreshDir("capture_file_read_only");
    // The directory can still be listed and entered, but no file can be created in it. The refusal
    // has to come from Create, before a transfer is recorded.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(CaptureFile::Create(dir / "run.pcap", {}, error));
    EXPECT_THAT(error, ::testing::HasSubstr("Permission denied"));
    fs::permissions(dir, fs::perms::owner_all);
}

}  // namespace
}  // namespace tavelin::cli
