// SPDX-License-Identifier: Apache-2.0
#include "app/image_check.h"

#include <gtest/gtest.h>

#include "base/sha256.h"
#include "support/image_builder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tavelin {
namespace {

using Verdict = ImageCheck::Verdict;
// Checks how a firmware image is judged against a device by its length, marker, product and
// version, with the outcome given as a verdict plus separate texts for the log and for the box.
// Two table-driven suites cover the rules and the options that relax them, using images held in
// memory. Later tests cover the confirmation step, in which ResolveConfirmation turns a pending
// check for a bootloader device into an accepted or refused one. The file variants read the image
// from a temporary directory and add its path and digest to the accepted result.
constexpr DeviceKind kApp = DeviceKind::Application;
constexpr DeviceKind kBl = DeviceKind::Bootloader;
constexpr std::size_t kLength = 0x4000;

// An image of `length` bytes (0xFF) with the identity block E0/marker 01 02 code version at
// 0x2040, as far as it fits.
std::vector<std::uint8_t> MakeImage(std::size_t length, std::uint8_t marker, std::uint8_t code,
                                    std::uint8_t version) {
    return testing::ImageBuilder(length)
        .Identity(IdentityBlock{{marker, 0x01, 0x02, code, version}})
        .Bytes();
}

// The double space is part of the expected text and is what tells this message from the next one.
// Texts are compared exactly, so tidying a literal here makes its rows fail.
const char* const kTooShort = "Selected firmware is not  support KORVAN device.";
const char* const kNotKorvan = "Selected firmware is not support KORVAN device.";
// The stored text has a space after the line break that the shown text lacks, so the two need
// separate constants; the same holds for the later Stored and Shown pairs.
const char* const kBadMarkerStored =
    "Warning!Selected firmware does not apply to the controller,\r\n Please select the "
    "corresponding firmware.";
const char* const kBadMarkerShown =
    "Warning!Selected firmware does not apply to the controller,\r\nPlease select the "
    "corresponding firmware.";
// Differs from the marker text only in punctuation: a space after the exclamation mark and a full
// stop in place of the comma. That lets a row prove which rule refused.
const char* const kWrongStored =
    "Warning! Selected firmware does not apply to the controller.\r\n Please select the "
    "corresponding firmware.";
const char* const kWrongShown =
    "Warning! Selected firmware does not apply to the controller.\r\nPlease select the "
    "corresponding firmware.";
const char* const kNoLonger =
    "Warning! The selected version is NO LONGER SUPPORTED.\r\nPlease select the newer firmware "
    "version.";
const char* const kSame =
    "Warning! Selected firmware version is the same as current firmware version.\r\nPlease "
    "select the newer firmware version.";
const char* const kOlderStored =
    "Warning! Selected firmware version is older than the current firmware version.\r\n Please "
    "select the newer firmware.";
const char* const kOlderShown =
    "Warning! Selected firmware version is older than the current firmware version.\r\nPlease "
    "select the newer firmware.";
const char* const kTooLargeStored =
    "Warning! Selected firmware is too large for the controller.\r\n Please select the "
    "corresponding firmware.";
const char* const kTooLargeShown =
    "Warning! Selected firmware is too large for the controller.\r\nPlease select the "
    "corresponding firmware.";

struct CheckRow {
    const char* name;
    DeviceKind kind;
    std::uint8_t deviceCode, deviceVersion;
    std::size_t imageLength;
    std::uint8_t imageMarker, imageCode, imageVersion;
    std::optional<bool> confirmed;  // the answer to the confirmation box, when one is asked
    Verdict verdict;
    const char* stored;
    const char* shown;
    const char* product;
    const char* reason;
};

class ImageCheckTest : public ::testing::TestWithParam<CheckRow> {};

TEST_P(ImageCheckTest, AppliesTheRules) {
    const CheckRow& row = GetParam();
    const IdentityBlock device{{0xE0, 0x01, 0x02, row.deviceCode, row.deviceVersion}};
    const std::vector<std::uint8_t> image =
        MakeImage(row.imageLength, row.imageMarker, row.imageCode, row.imageVersion);

    ImageCheck check = CheckImage(row.kind, device, image);
    if (row.confirmed) {
        ASSERT_EQ(check.verdict, Verdict::NeedsConfirmation);
        check = ResolveConfirmation(check, *row.confirmed);
    }

    EXPECT_EQ(check.verdict, row.verdict);
    EXPECT_EQ(check.stored, row.stored);
    EXPECT_EQ(check.shown, row.shown);
    EXPECT_EQ(check.image.productText, row.product);
    EXPECT_STREQ(CheckReasonName(check.reason), row.reason);
    EXPECT_EQ(check.Accepted().has_value(), row.verdict == Verdict::Accepted);
}

// Device E0 01 02 <code> <version>; image identity <marker> 01 02 <code> <version>.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, ImageCheckTest,
    ::testing::Values(
        // File length: the image must extend past its identity block.
        CheckRow{"Empty", kApp, 0xC2, 0x12, 0, 0, 0, 0, {}, Verdict::Refused, kTooShort, "", "", "too_short"},
        CheckRow{"Length8261", kApp, 0xC2, 0x12, 8261, 0xE0, 0xC2, 0x13, {}, Verdict::Refused, kTooShort, "", "", "too_short"},
        CheckRow{"Length8261Bootloader", kBl, 0, 0, 8261, 0xE0, 0xC2, 0x13, {}, Verdict::Refused, kTooShort, "", "", "too_short"},
        CheckRow{"Length8262Accepted", kApp, 0xC2, 0x12, 8262, 0xE0, 0xC2, 0x13, {}, Verdict::Accepted, "", "", "Tern V1.3", "newer"},
        // Marker.
        CheckRow{"BadMarkerApplication", kApp, 0xC2, 0x12, kLength, 0x00, 0xC2, 0x13, {}, Verdict::Refused, kBadMarkerStored, kBadMarkerShown, "", "bad_marker"},
        CheckRow{"BadMarkerBootloader", kBl, 0, 0, kLength, 0xE1, 0xC2, 0x13, {}, Verdict::Refused, kNotKorvan, kNotKorvan, "", "bad_marker"},
        // Rule 1: product.
        CheckRow{"WrongProduct", kApp, 0xC2, 0x12, kLength, 0xE0, 0xC3, 0x13, {}, Verdict::Refused, kWrongStored, kWrongShown, "Wren V1.5", "wrong_product"},
        CheckRow{"WrongProductBeforeMinimumVersion", kApp, 0xC2, 0x12, kLength, 0xE0, 0xC6, 0x03, {}, Verdict::Refused, kWrongStored, kWrongShown, "Korvan-VENTIQ-Wren V2-v0.3", "wrong_product"},
        CheckRow{"PairC2TakesCode01", kApp, 0xC2, 0x12, kLength, 0xE0, 0x01, 0x13, {}, Verdict::Accepted, "", "", "Tern V1.3", "newer"},
        CheckRow{"Pair01TakesCodeC2", kApp, 0x01, 0x12, kLength, 0xE0, 0xC2, 0x13, {}, Verdict::Accepted, "", "", "Tern V1.3", "newer"},
        CheckRow{"PairStillNeedsNewer", kApp, 0x01, 0x13, kLength, 0xE0, 0xC2, 0x13, {}, Verdict::Refused, kSame, kSame, "Tern V1.3", "same_version"},
        CheckRow{"Pair01AndC3Refused", kApp, 0x01, 0x12, kLength, 0xE0, 0xC3, 0x13, {}, Verdict::Refused, kWrongStored, kWrongShown, "Wren V1.5", "wrong_product"},
        // Rule 2: minimum versions by the image's product code.
        CheckRow{"C5Version6NoLonger", kApp, 0xC5, 0x01, kLength, 0xE0, 0xC5, 0x06, {}, Verdict::Refused, kNoLonger, kNoLonger, "Korvan-VENTIQ-Tern V2-v0.6", "no_longer_supported"},
        CheckRow{"C5Version7Same", kApp, 0xC5, 0x07, kLength, 0xE0, 0xC5, 0x07, {}, Verdict::Refused, kSame, kSame, "Korvan-VENTIQ-Tern V2-v0.7", "same_version"},
        CheckRow{"C5Version7OverDevice6", kApp, 0xC5, 0x06, kLength, 0xE0, 0xC5, 0x07, {}, Verdict::Accepted, "", "", "Korvan-VENTIQ-Tern V2-v0.7", "newer"},
        CheckRow{"C6Version3NoLonger", kApp, 0xC6, 0x01, kLength, 0xE0, 0xC6, 0x03, {}, Verdict::Refused, kNoLonger, kNoLonger, "Korvan-VENTIQ-Wren V2-v0.3", "no_longer_supported"},
        CheckRow{"C6Version4Passes", kApp, 0xC6, 0x03, kLength, 0xE0, 0xC6, 0x04, {}, Verdict::Accepted, "", "", "Korvan-VENTIQ-Wren V2-v0.4", "newer"},
        CheckRow{"C7Version6NoLonger", kApp, 0xC7, 0x01, kLength, 0xE0, 0xC7, 0x06, {}, Verdict::Refused, kNoLonger, kNoLonger, "Tern_V2a v0.6", "no_longer_supported"},
        CheckRow{"C7Version7Passes", kApp, 0xC7, 0x06, kLength, 0xE0, 0xC7, 0x07, {}, Verdict::Accepted, "", "", "Tern_V2a v0.7", "newer"},
        CheckRow{"C4HasNoMinimum", kApp, 0xC4, 0x00, kLength, 0xE0, 0xC4, 0x01, {}, Verdict::Accepted, "", "", "Tern-Orbit V0.1", "newer"},
        // Rules 3 to 5: versions compared as unsigned bytes.
        CheckRow{"Newer", kApp, 0xC2, 0x12, kLength, 0xE0, 0xC2, 0x13, {}, Verdict::Accepted, "", "", "Tern V1.3", "newer"},
        CheckRow{"NewerAboveSignedRange", kApp, 0xC2, 0x7F, kLength, 0xE0, 0xC2, 0x80, {}, Verdict::Accepted, "", "", "Tern V8.0", "newer"},
        CheckRow{"Same", kApp, 0xC2, 0x12, kLength, 0xE0, 0xC2, 0x12, {}, Verdict::Refused, kSame, kSame, "Tern V1.2", "same_version"},
        CheckRow{"Older", kApp, 0xC2, 0x09, kLength, 0xE0, 0xC2, 0x08, {}, Verdict::Refused, kOlderStored, kOlderShown, "Tern V0.8", "older_version"},
        // Bootloader device: any marked image, but only with confirmation.
        CheckRow{"BootloaderConfirmed", kBl, 0, 0, kLength, 0xE0, 0xC2, 0x11, true,
                 Verdict::Accepted, "", "", "Tern V1.1", "bootloader_target"},
        CheckRow{"BootloaderNotConfirmed", kBl, 0, 0, kLength, 0xE0, 0xC2, 0x11, false,
                 Verdict::Refused, "Update to \"Tern V1.1\" was cancelled.", "", "Tern V1.1", "cancelled"},
        CheckRow{"BootloaderUnknownProductNeedsConfirmation", kBl, 0, 0, kLength, 0xE0, 0x00, 0x11,
                 true, Verdict::Accepted, "", "", "UnKnown (9R3150)", "bootloader_target"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct OptionRow {
    const char* name;
    DeviceKind kind;
    std::uint8_t deviceCode, deviceVersion;
    std::uint8_t imageMarker, imageCode, imageVersion;
    CheckOptions options;
    Verdict verdict;
    const char* stored;
    const char* notice;
    const char* reason;
};

class ImageCheckOptionsTest : public ::testing::TestWithParam<OptionRow> {};

// The options relax the version comparison only, each exactly its own case, and every
// acceptance they make carries a row saying so.
TEST_P(ImageCheckOptionsTest, RelaxOnlyTheirOwnRule) {
    const OptionRow& row = GetParam();
    const IdentityBlock device{{0xE0, 0x01, 0x02, row.deviceCode, row.deviceVersion}};
    const ImageCheck check = CheckImage(
        row.kind, device, MakeImage(kLength, row.imageMarker, row.imageCode, row.imageVersion),
        row.options);
    EXPECT_EQ(check.verdict, row.verdict);
    EXPECT_EQ(check.stored, row.stored);
    EXPECT_EQ(check.notice, row.notice);
    EXPECT_STREQ(CheckReasonName(check.reason), row.reason);
}

// The first member permits the same version again, the second an older one. Neither implies the
// other, as the SameWithOlderOnly and OlderWithReinstallOnly rows show.
constexpr CheckOptions kReinstall{true, false};
constexpr CheckOptions kOlder{false, true};
constexpr CheckOptions kBoth{true, true};
// The notice quotes the image's product text, so the two notices carry V1.3 and V1.2 for image
// versions 0x13 and 0x12.
const char* const kReinstallNotice =
    "Selected firmware version is the same as current firmware version: reinstalling \"Tern "
    "V1.3\" as requested.";
const char* const kOlderNotice =
    "Selected firmware version is older than the current firmware version: installing \"Tern "
    "V1.2\" as requested.";

INSTANTIATE_TEST_SUITE_P(
    Options, ImageCheckOptionsTest,
    ::testing::Values(OptionRow{"SameWithReinstall", kApp, 0xC2, 0x13, 0xE0, 0xC2, 0x13, kReinstall,
                                Verdict::Accepted, "", kReinstallNotice, "reinstall"},
                      OptionRow{"SameWithOlderOnly", kApp, 0xC2, 0x13, 0xE0, 0xC2, 0x13, kOlder,
                                Verdict::Refused, kSame, "", "same_version"},
                      OptionRow{"OlderWithOlder", kApp, 0xC2, 0x13, 0xE0, 0xC2, 0x12, kOlder,
                                Verdict::Accepted, "", kOlderNotice, "downgrade"},
                      OptionRow{"OlderWithReinstallOnly", kApp, 0xC2, 0x13, 0xE0, 0xC2, 0x12,
                                kReinstall, Verdict::Refused, kOlderStored, "", "older_version"},
                      OptionRow{"NewerNeedsNoOption", kApp, 0xC2, 0x12, 0xE0, 0xC2, 0x13, kBoth,
                                Verdict::Accepted, "", "", "newer"},
                      OptionRow{"WrongProductStillRefused", kApp, 0xC3, 0x13, 0xE0, 0xC2, 0x13,
                                kBoth, Verdict::Refused, kWrongStored, "", "wrong_product"},
                      OptionRow{"BadMarkerStillRefused", kApp, 0xC2, 0x13, 0x00, 0xC2, 0x13, kBoth,
                                Verdict::Refused, kBadMarkerStored, "", "bad_marker"},
                      OptionRow{"MinimumVersionStillHolds", kApp, 0xC6, 0x05, 0xE0, 0xC6, 0x03,
                                kBoth, Verdict::Refused, kNoLonger, "", "no_longer_supported"},
                      OptionRow{"BootloaderStillAsks", kBl, 0, 0, 0xE0, 0xC2, 0x13, kBoth,
                                Verdict::NeedsConfirmation, "", "", "bootloader_target"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command carries 24 address bits: an image that ends beyond 0x1000000 would wrap onto the
// bootloader, so it is refused for either kind of device, with a box, before any question.
TEST(ImageCheckSizeTest, ImageBeyondTheCommandAddressSpaceIsRefused) {
    // 0x1000000 bytes occupy addresses 0 to 0xFFFFFF, the full 24 bits, so this is the largest
    // image that fits.
    std::vector<std::uint8_t> image = MakeImage(0x1000000, 0xE0, 0xC2, 0x13);
    const IdentityBlock device{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
    EXPECT_EQ(CheckImage(kApp, device, image).verdict, Verdict::Accepted);  // ends at 0xFFFFFF

    // One byte more puts the last byte at 0x1000000, which needs a 25th bit.
    image.push_back(0xFF);
    for (const DeviceKind kind : {kApp, kBl}) {
        // Both options are on, to show that they don't lift the size limit.
        const ImageCheck check = CheckImage(kind, device, image, kBoth);
        EXPECT_EQ(check.verdict, Verdict::Refused);
        EXPECT_EQ(check.stored, kTooLargeStored);
        EXPECT_EQ(check.shown, kTooLargeShown);
        EXPECT_FALSE(check.Accepted().has_value());
    }
}

TEST(ImageCheckConfirmationTest, AsksWithTheProductTextAndKeepsTheCancelledText) {
    const ImageCheck check = CheckImage(kBl, IdentityBlock{}, MakeImage(kLength, 0xE0, 0xC2, 0x13));
    ASSERT_EQ(check.verdict, Verdict::NeedsConfirmation);
    // The question mark inside the quotes and the missing space before them belong to the expected
    // text.
    EXPECT_EQ(check.confirmText,
              "Please CONFIRM whether to update to\"Tern V1.3?\"\r\n\r\nATTENTION! This update "
              "CANNOT be reverted after confirmation.");
    // Prepared together with the question; after a false answer this wording ends up in stored, as
    // the BootloaderNotConfirmed row shows.
    EXPECT_EQ(check.cancelledText, "Update to \"Tern V1.3\" was cancelled.");
    EXPECT_FALSE(check.ShowsBox());
    EXPECT_FALSE(check.Accepted().has_value());
}

TEST(ImageCheckConfirmationTest, ResolvingADecidedCheckChangesNothing) {
    const ImageCheck refused = CheckImage(kApp, IdentityBlock{{0xE0, 1, 2, 0xC2, 0x12}},
                                          MakeImage(kLength, 0xE0, 0xC2, 0x12));
    // The answer is true on purpose: it must not turn a refusal into an acceptance. Callers can
    // therefore pass an already decided check through this step.
    const ImageCheck resolved = ResolveConfirmation(refused, true);
    EXPECT_EQ(resolved.verdict, Verdict::Refused);
    EXPECT_EQ(resolved.stored, refused.stored);
}

class ImageCheckFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the path keeps the tests of this fixture apart, so one test's TearDown
        // can't remove the files of another.
        m_dir = std::filesystem::temp_directory_path() /
                ("tavelin_image_check_" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path Write(const char* name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path m_dir;
    // One version below the 0x13 images of these tests, so a refusal comes from the case under
    // test and not from the version comparison.
    const IdentityBlock m_tern12{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
};

TEST_F(ImageCheckFileTest, AcceptedFileGivesTheImageForTheRun) {
    const std::filesystem::path path = Write("tern.bin", MakeImage(kLength, 0xE0, 0xC2, 0x13));
    const std::optional<AcceptedImage> image = CheckImageFile(kApp, m_tern12, path).Accepted();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->path, path);
    EXPECT_EQ(image->length, static_cast<std::int32_t>(kLength));
    EXPECT_EQ(image->identity, (IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x13}}));
    EXPECT_EQ(image->productText, "Tern V1.3");
    // Compared with the digest of a freshly built identical image, so it has to cover the whole
    // content and not just the identity block.
    EXPECT_EQ(image->digest, Sha256Of(MakeImage(kLength, 0xE0, 0xC2, 0x13)));
}

TEST_F(ImageCheckFileTest, ConfirmedBootloaderImageCarriesItsDigest) {
    const auto bytes = MakeImage(kLength, 0xE0, 0xC2, 0x13);
    // The digest belongs to the pending check and has to survive ResolveConfirmation, whose result
    // is the one that hands out the image.
    const ImageCheck check =
        ResolveConfirmation(CheckImageFile(kBl, IdentityBlock{}, Write("tern.bin", bytes)), true);
    ASSERT_TRUE(check.Accepted().has_value());
    EXPECT_EQ(check.Accepted()->digest, Sha256Of(bytes));
}

// Grown sparse past 16 MiB on disk: refused with its own box and log text.
TEST_F(ImageCheckFileTest, FileBeyondTheCommandAddressSpaceIsRefused) {
    const std::filesystem::path path = Write("huge.bin", MakeImage(kLength, 0xE0, 0xC2, 0x13));
    std::filesystem::resize_file(path, 0x1000001);
    const ImageCheck check = CheckImageFile(kApp, m_tern12, path, kBoth);
    EXPECT_EQ(check.verdict, Verdict::Refused);
    EXPECT_EQ(check.stored, kTooLargeStored);
    EXPECT_EQ(check.shown, kTooLargeShown);
    EXPECT_EQ(check.reason, CheckReason::TooLarge);
}

TEST_F(ImageCheckFileTest, FileCasesAreRefusedWithoutABox) {
    const std::filesystem::path shortFile = Write("short.bin", MakeImage(8261, 0xE0, 0xC2, 0x13));
    struct {
        const char* name;
        std::filesystem::path path;
        const char* stored;
        const char* reason;
    } const rows[] = {
        {"missing", m_dir / "missing.bin", "Open BIN File FAIL, Please try again.", "cannot_open"},
        {"directory", m_dir, "Open BIN File FAIL, Please try again.", "cannot_open"},
        {"too short", shortFile, kTooShort, "too_short"},
    };
    for (const auto& row : rows) {
        const ImageCheck check = CheckImageFile(kApp, m_tern12, row.path);
        EXPECT_EQ(check.verdict, Verdict::Refused) << row.name;
        EXPECT_EQ(check.stored, row.stored) << row.name;
        EXPECT_STREQ(CheckReasonName(check.reason), row.reason) << row.name;
        EXPECT_FALSE(check.ShowsBox()) << row.name;
    }
}

// Without a device the file is still read first: a file fault is told as such, and only a
// readable image of sufficient length gets the no-device text.
TEST_F(ImageCheckFileTest, WithoutADeviceTheFileStepsComeFirst) {
    const std::string noDevice = NoDeviceSelectedCheck().stored;
    struct {
        const char* name;
        std::filesystem::path path;
        std::string stored;
        const char* reason;
    } const rows[] = {
        {"missing", m_dir / "missing.bin", "Open BIN File FAIL, Please try again.", "cannot_open"},
        {"directory", m_dir, "Open BIN File FAIL, Please try again.", "cannot_open"},
        {"too short", Write("short.bin", MakeImage(8261, 0xE0, 0xC2, 0x13)), kTooShort,
         "too_short"},
        {"bad marker", Write("marker.bin", MakeImage(8262, 0x00, 0xC2, 0x13)), noDevice,
         "no_device"},
        {"good image", Write("good.bin", MakeImage(kLength, 0xE0, 0xC2, 0x13)), noDevice,
         "no_device"},
    };
    for (const auto& row : rows) {
        const ImageCheck check = CheckImageFileWithoutDevice(row.path);
        EXPECT_EQ(check.verdict, Verdict::Refused) << row.name;
        EXPECT_EQ(check.stored, row.stored) << row.name;
        EXPECT_FALSE(check.ShowsBox()) << row.name;
        EXPECT_EQ(check.image.path, row.path) << row.name;
        EXPECT_EQ(check.image.productText, "") << row.name;
        EXPECT_STREQ(CheckReasonName(check.reason), row.reason) << row.name;
    }
}

TEST(ImageCheckNoDeviceTest, RefusesWithATextAndNoBox) {
    const ImageCheck check = NoDeviceSelectedCheck();
    EXPECT_EQ(check.verdict, Verdict::Refused);
    EXPECT_FALSE(check.stored.empty());
    EXPECT_FALSE(check.ShowsBox());
}

}  // namespace
}  // namespace tavelin
