// SPDX-License-Identifier: Apache-2.0
#include "app/device_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/device_scan.h"

namespace tavelin {
namespace {

const IdentityBlock kTern12{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
const IdentityBlock kWren13{{0xE0, 0x05, 0xA0, 0xC3, 0x13}};

TEST(DeviceListTest, ApplicationEntriesFirstThenOneUnknownDevicePerBootloader) {
    const DeviceList list({kTern12, kWren13}, 2);

    const std::vector<DeviceListEntry> expected{
        {"Tern V1.2", 0, DeviceKind::Application},
        {"Wren V1.5", 1, DeviceKind::Application},
        {"Unknown device0", 0, DeviceKind::Bootloader},
        {"Unknown device1", 1, DeviceKind::Bootloader},
    };
    EXPECT_EQ(list.Entries(), expected);
    EXPECT_EQ(list.AppCount(), 2);
    EXPECT_EQ(list.BootloaderCount(), 2);
    for (int position = 0; position < list.Count(); ++position) {
        EXPECT_EQ(list.KindAt(position), expected[position].kind) << position;
        EXPECT_EQ(list.ItemDataAt(position), expected[position].itemData) << position;
    }
    EXPECT_EQ(list.IdentityAt(1), kWren13);
    EXPECT_EQ(list.IdentityAt(2), std::nullopt);
}

TEST(DeviceListTest, VersionBoxShowsIdentityBytesOrBootloaderText) {
    const DeviceList list({kTern12, kWren13}, 1);
    EXPECT_EQ(list.IdentityText(0), "e0,01,02,c2,12");
    EXPECT_EQ(list.IdentityText(1), "e0,05,a0,c3,13");
    EXPECT_EQ(list.IdentityText(2), "Unknown ver @ bl-code");
    EXPECT_EQ(list.IdentityText(-1), "");
    EXPECT_EQ(list.IdentityText(3), "");
}

struct BrowseRow {
    const char* name;
    int appCount;
    int bootloaderCount;
    std::vector<bool> mayBrowse;  // per position
};

class BrowseRuleTest : public ::testing::TestWithParam<BrowseRow> {};

TEST_P(BrowseRuleTest, BootloaderEntryOnlyWhileItIsTheOnlyOne) {
    const BrowseRow& row = GetParam();
    const DeviceList list(
        std::vector<IdentityBlock>(static_cast<std::size_t>(row.appCount), kTern12),
        row.bootloaderCount);
    ASSERT_EQ(list.Count(), static_cast<int>(row.mayBrowse.size()));
    for (int position = 0; position < list.Count(); ++position) {
        EXPECT_EQ(list.MayBrowse(position), row.mayBrowse[position]) << "position " << position;
    }
    EXPECT_FALSE(list.MayBrowse(-1));
    EXPECT_FALSE(list.MayBrowse(list.Count()));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BrowseRuleTest,
    ::testing::Values(BrowseRow{"OneApplication", 1, 0, {true}},
                      BrowseRow{"OneBootloader", 0, 1, {true}},
                      BrowseRow{"ApplicationAndOneBootloader", 1, 1, {true, true}},
                      BrowseRow{"ApplicationAndTwoBootloaders", 1, 2, {true, false, false}},
                      BrowseRow{"TwoBootloaders", 0, 2, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScanRow {
    const char* name;
    int appCount;
    int bootloaderCount;
    std::vector<LogRow> log;
    std::optional<std::string> helpLeadIn;
};

class ScanSummaryTest : public ::testing::TestWithParam<ScanRow> {};

TEST_P(ScanSummaryTest, LogsCountsSelectsFirstAndOpensHelpWhenDue) {
    const ScanRow& row = GetParam();
    const DeviceScan scan =
        SummarizeScan(std::vector<IdentityBlock>(static_cast<std::size_t>(row.appCount), kTern12),
                      row.bootloaderCount);
    EXPECT_EQ(scan.log, row.log);
    EXPECT_EQ(scan.helpLeadIn, row.helpLeadIn);
    EXPECT_EQ(scan.list.Count(), row.appCount + std::max(row.bootloaderCount, 0));
    EXPECT_EQ(scan.selection, scan.list.Count() > 0 ? 0 : -1);
}

const LogRow kNoApp{0, "Scan Done, and Got 0 device(s)."};
const LogRow kOneApp{0, "Scan Done, and Got 1 device(s)."};

INSTANTIATE_TEST_SUITE_P(
    Scans, ScanSummaryTest,
    ::testing::Values(ScanRow{"NothingFound", 0, 0, {kNoApp}, "If the update failure,"},
                      ScanRow{"OneApplication", 1, 0, {kOneApp}, std::nullopt},
                      ScanRow{"OneBootloader",
                              0,
                              1,
                              {kNoApp, {2, "Scan unknown device Done, and Got 1 device(s)."}},
                              std::nullopt},
                      ScanRow{"TwoBootloaders",
                              1,
                              2,
                              {kOneApp, {2, "Scan unknown device Done, and Got 2 device(s)."}},
                              "If more than 2 unknown devices are detected,"},
                      ScanRow{"FailedRescanCountsAsNone", 1, -1, {kOneApp}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin
