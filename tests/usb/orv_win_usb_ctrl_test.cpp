// SPDX-License-Identifier: Apache-2.0
#include "usb/orv_win_usb_ctrl.h"

#include <gtest/gtest.h>

#include "support/fake_usb_platform.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using testing::FakeUsbPlatform;
using usb::AppInterfaceClass;
using usb::BLInterfaceClass;

// Answers the identity read with the given block.
FakeUsbPlatform::Handler Identity(IdentityBlock block) {
    // The block is captured by value because the handler is stored in the fake and runs after this
    // function has returned.
    return [block](const usb::SetupPacket& setup, std::span<std::uint8_t> data) {
        // A read with another register or size fails, so a wrongly framed request shows up as a
        // device missing from the list.
        if (setup.wIndex != 0xB500 || data.size() != 5) return false;
        std::copy(block.bytes.begin(), block.bytes.end(), data.begin());
        return true;
    };
}

FakeUsbPlatform::Handler Failing() {
    return [](const usb::SetupPacket&, std::span<std::uint8_t>) { return false; };
}

// Only the fourth byte varies, which is enough to tell from a block which device it was read from.
IdentityBlock Block(std::uint8_t product) {
    return {{0xE0, 0x01, 0x02, product, 0x12}};
}

class OrvWinUsbCtrlTest : public ::testing::Test {
  protected:
    void AddApp(std::string path, FakeUsbPlatform::Handler handler) {
        FakeUsbPlatform::Device device;
        device.interfaceClass = AppInterfaceClass;
        device.path = std::move(path);
        device.handler = std::move(handler);
        platform.devices.push_back(device);
    }
    // Looks at both sides: the controller has forgotten its handles, and the fake counts nothing
    // as open. A handle that was dropped without being closed would pass the first two checks but
    // not the counts.
    void ExpectClosed() {
        EXPECT_EQ(ctrl.m_hDevice, usb::kInvalidHandle);
        EXPECT_EQ(ctrl.m_hWinUsb, usb::kInvalidHandle);
        EXPECT_EQ(platform.openFiles, 0);
        EXPECT_EQ(platform.openConnections, 0);
    }

    FakeUsbPlatform platform;
    RecordingDiagSink debug;
    // Declared last because it is built from the two members above; members are initialized in
    // order of declaration and destroyed in reverse.
    OrvWinUsbCtrl ctrl{platform, debug};
};

TEST_F(OrvWinUsbCtrlTest, NoDeviceGivesTwoTextsAndEmptyLists) {
    EXPECT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), 0);
    // 259 is the Windows code for no more items. It is the normal end of the enumeration, so it
    // also closes the log of a scan that found devices.
    EXPECT_EQ(debug.Calls(), (std::vector<std::string>{"[ORV]ScanWinUsbDevice Debug ",
                                                       "[ORV]GetLastError(259) "}));
    EXPECT_TRUE(ctrl.m_IdentityBlocks.empty());
    EXPECT_TRUE(ctrl.m_DevicePaths.empty());
    ExpectClosed();
}

TEST_F(OrvWinUsbCtrlTest, ListsAnsweringDevicesInOrderWithTheirPaths) {
    AddApp("dev-a", Identity(Block(0xC2)));
    AddApp("dev-b", Identity(Block(0x01)));
    AddApp("dev-c", Identity(Block(0x40)));
    // This device would answer the identity read as well, so it is the interface class alone that
    // keeps it off the list.
    platform.devices.push_back({BLInterfaceClass, "bl-x", false, false, 0, Identity(Block(0))});

    EXPECT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), 3);
    EXPECT_EQ(ctrl.m_DevicePaths, (std::vector<std::string>{"dev-a", "dev-b", "dev-c"}));
    ASSERT_EQ(ctrl.m_IdentityBlocks.size(), 3u);
    EXPECT_EQ(ctrl.m_IdentityBlocks[0], Block(0xC2));
    EXPECT_EQ(ctrl.m_IdentityBlocks[2], Block(0x40));
    ExpectClosed();
    // The identity read is framed as one 5-byte vendor read of register 0xB500.
    const usb::SetupPacket expected{0xC0, 0x81, 0x0000, 0xB500, 5};
    EXPECT_EQ(platform.transfers.front().setup, expected);
}

TEST_F(OrvWinUsbCtrlTest, SkipsFailingDevicesAndKeepsProbingTheRest) {
    AddApp("unreadable", Failing());
    AddApp("good-1", Identity(Block(0xC2)));
    // The values after the path make a device fail at one stage each: the first flag when its path
    // is read, the second when it is opened, and a nonzero number when the connection is
    // initialized, with that number as the error.
    platform.devices.push_back({AppInterfaceClass, "no-detail", true, false, 0, {}});
    platform.devices.push_back({AppInterfaceClass, "held-elsewhere", false, true, 0, {}});
    platform.devices.push_back({AppInterfaceClass, "no-winusb", false, false, 31, {}});
    AddApp("good-2", Identity(Block(0xC3)));

    EXPECT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), 2);
    EXPECT_EQ(ctrl.m_DevicePaths, (std::vector<std::string>{"good-1", "good-2"}));
    // Both lists share their index. Skipped devices leave no gap, so entry 1 is good-2 although it
    // is the sixth device on the bus.
    EXPECT_EQ(ctrl.m_IdentityBlocks[1], Block(0xC3));
    // The unreadable device was opened and connected before its read failed, so its handles must
    // have been closed on that path too.
    ExpectClosed();
    // The order of the texts shows how far each device got: the scan goes on to the next device
    // after a failure and stops at the 259.
    const std::vector<std::string> expected = {
        "[ORV]ScanWinUsbDevice Debug ",
        // unreadable: opened and connected, its read fails silently
        "[ORV]SetupDiEnumDeviceInterfaces Debug ", "[ORV]SetupDiGetDeviceInterfaceDetail Debug ",
        "[ORV]CreateFile Debug ", "[ORV]WinUsb_Initialize Done ",
        // good-1
        "[ORV]SetupDiEnumDeviceInterfaces Debug ", "[ORV]SetupDiGetDeviceInterfaceDetail Debug ",
        "[ORV]CreateFile Debug ", "[ORV]WinUsb_Initialize Done ",
        // no-detail: skipped after the enumeration text
        "[ORV]SetupDiEnumDeviceInterfaces Debug ",
        // held-elsewhere: skipped without a text of its own
        "[ORV]SetupDiEnumDeviceInterfaces Debug ", "[ORV]SetupDiGetDeviceInterfaceDetail Debug ",
        // no-winusb
        "[ORV]SetupDiEnumDeviceInterfaces Debug ", "[ORV]SetupDiGetDeviceInterfaceDetail Debug ",
        "[ORV]CreateFile Debug ", "[ORV]WinUsb_Initialize Error(31) ",
        // good-2
        "[ORV]SetupDiEnumDeviceInterfaces Debug ", "[ORV]SetupDiGetDeviceInterfaceDetail Debug ",
        "[ORV]CreateFile Debug ", "[ORV]WinUsb_Initialize Done ", "[ORV]GetLastError(259) "};
    EXPECT_EQ(debug.Calls(), expected);
}

TEST_F(OrvWinUsbCtrlTest, UnavailableDeviceSetKeepsThePreviousLists) {
    AddApp("dev-a", Identity(Block(0xC2)));
    ASSERT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), 1);
    // Drops the texts of the first scan, so the comparison below sees the second one alone.
    debug.Clear();
    platform.deviceSetUnavailable = true;

    // -1 means the bus could not be listed, as opposed to 0 for a bus without devices. The old
    // lists stay because nothing new was learned.
    EXPECT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), -1);
    EXPECT_EQ(ctrl.m_DevicePaths, std::vector<std::string>{"dev-a"});
    EXPECT_EQ(ctrl.m_IdentityBlocks.size(), 1u);
    EXPECT_EQ(debug.Calls(),
              (std::vector<std::string>{"[ORV]ScanWinUsbDevice Debug ",
                                        "[ORV]SetupDiGetClassDevs() INVALID_HANDLE_VALUE"}));
}

TEST_F(OrvWinUsbCtrlTest, SecondScanReplacesTheFirstEntirely) {
    AddApp("dev-a", Identity(Block(0xC2)));
    ASSERT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), 1);
    // The device set is still available and merely empty, so this scan succeeds and must clear
    // what the first one found.
    platform.devices.clear();
    EXPECT_EQ(ctrl.ScanWinUsbDevice(AppInterfaceClass), 0);
    EXPECT_TRUE(ctrl.m_DevicePaths.empty());
    EXPECT_TRUE(ctrl.m_IdentityBlocks.empty());
}

TEST_F(OrvWinUsbCtrlTest, OpenAndCloseManageBothHandles) {
    AddApp("dev-a", Identity(Block(0xC2)));
    // Success is judged by the two handles: the file is opened first, then the connection on top
    // of it.
    ctrl.OpenDevice("dev-a");
    EXPECT_NE(ctrl.m_hDevice, usb::kInvalidHandle);
    EXPECT_NE(ctrl.m_hWinUsb, usb::kInvalidHandle);
    ctrl.CloseDevice();
    ExpectClosed();
    ctrl.CloseDevice();  // closing again must not free anything twice
    ExpectClosed();
}

TEST_F(OrvWinUsbCtrlTest, FailedOpenShowsUpAsFailingTransfers) {
    ctrl.OpenDevice("no-such-path");
    EXPECT_EQ(ctrl.m_hDevice, usb::kInvalidHandle);
    std::uint8_t byte = 0;
    // 0 is the failure result. A caller that did not look at the handles after opening learns of
    // the failed open here.
    EXPECT_EQ(ctrl.ReadRegs(0x0606, &byte, 1), 0);

    platform.devices.push_back({AppInterfaceClass, "no-winusb", false, false, 31, {}});
    ctrl.OpenDevice("no-winusb");
    // The file opened but the connection did not, and the file handle is kept. CloseDevice is
    // therefore needed after a half-failed open, and it must cope with a connection that never
    // existed.
    EXPECT_NE(ctrl.m_hDevice, usb::kInvalidHandle);
    EXPECT_EQ(ctrl.m_hWinUsb, usb::kInvalidHandle);
    EXPECT_EQ(ctrl.WriteRegs(0x0606, &byte, 1), 0);
    ctrl.CloseDevice();
    ExpectClosed();
}

}  // namespace
}  // namespace tavelin
