// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/libusb_backend.h"

#include <gtest/gtest.h>

#include "usb/interface_classes.h"
#include "usb/win_error.h"

namespace tavelin::usb::libusb {
namespace {

// Runs against whatever bus the test machine has (often none, in a container): only what
// holds for any bus is checked. Controllers themselves are covered by the end-to-end test.
class LibusbBackendTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        m_platform = CreateLibusbPlatform(error);
        // A skip in SetUp keeps the test body from running, so the bodies use m_platform without
        // checking it for null.
        if (!m_platform) GTEST_SKIP() << error;
    }
    std::unique_ptr<UsbPlatform> m_platform;
};

TEST_F(LibusbBackendTest, EnumerationPastTheEndSaysNoMoreItems) {
    const Handle set = m_platform->OpenDeviceSet(AppInterfaceClass);
    ASSERT_NE(set, kInvalidHandle);
    // count doubles as the index. After the loop it is the first index past the end, which is 0 on
    // an empty bus, so the checks below hold with or without devices.
    std::uint32_t count = 0;
    while (m_platform->EnumDeviceInterface(set, count)) ++count;
    EXPECT_EQ(m_platform->LastError(), kErrorNoMoreItems);
    EXPECT_EQ(m_platform->GetDeviceInterfacePath(set, count), std::nullopt);
    m_platform->DestroyDeviceSet(set);
    // Index 0 on a destroyed set must report the bad handle, not the end of the list, or a caller
    // would take a stale set for an empty bus.
    EXPECT_FALSE(m_platform->EnumDeviceInterface(set, 0));
    EXPECT_EQ(m_platform->LastError(), kErrorInvalidHandle);
}

TEST_F(LibusbBackendTest, PathsThatNameNoPresentInterfaceDoNotOpen) {
    // The first text is no device path at all. The second is well formed but relies on no such
    // device being present; both give the same error.
    for (const char* path : {"not a path", "usb:250-7.7.7:1.0@126"}) {
        EXPECT_EQ(m_platform->OpenPath(path), kInvalidHandle) << path;
        EXPECT_EQ(m_platform->LastError(), kErrorFileNotFound) << path;
    }
}

TEST_F(LibusbBackendTest, UnknownHandlesFailWithInvalidHandle) {
    EXPECT_EQ(m_platform->InitializeConnection(42), kInvalidHandle);
    EXPECT_EQ(m_platform->LastError(), kErrorInvalidHandle);
    std::uint8_t buffer[5] = {};
    // Starts at a value other than 0, so the check below proves that the failing call itself
    // resets the count.
    std::uint32_t transferred = 99;
    SetupPacket setup{0xC0, 0x81, 0, 0xB500, 5};
    EXPECT_FALSE(m_platform->ControlTransfer(42, setup, buffer, transferred));
    EXPECT_EQ(m_platform->LastError(), kErrorInvalidHandle);
    EXPECT_EQ(transferred, 0u);
    m_platform->FreeConnection(42);  // harmless, like closing an unknown handle
    m_platform->CloseFile(42);
}

TEST_F(LibusbBackendTest, PermissionCountIsReachableThroughThePlatform) {
    const Handle set = m_platform->OpenDeviceSet(BLInterfaceClass);
    ASSERT_NE(set, kInvalidHandle);
    m_platform->DestroyDeviceSet(set);
    // The cast to a reference throws if the platform is another type, which fails the test.
    // Comparing the two counts avoids assuming how many devices are locked.
    const auto& backend = dynamic_cast<const LibusbBackend&>(*m_platform);
    EXPECT_EQ(PermissionDeniedCount(*m_platform), backend.PermissionDeniedCount());
}

}  // namespace
}  // namespace tavelin::usb::libusb
