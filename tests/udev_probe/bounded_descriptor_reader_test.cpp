// SPDX-License-Identifier: Apache-2.0
#include "udev_probe/bounded_descriptor_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "udev_probe/udev_properties.h"
#include "usb/libusb/descriptor_fixtures.h"

namespace tavelin::udev_probe {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using usb::libusb::fixtures::MsOsString;

// A device that answers string 0xEE at once and lets every other request run into its
// time-out, on a clock that only moves when a request waits.
struct SilentDevice {
    // Starts at the clock's epoch, so its distance from a default time_point is the total time
    // spent waiting.
    std::chrono::steady_clock::time_point now{};
    // Holds one entry for each request that reaches the device; a request the reader holds back
    // leaves none.
    std::vector<milliseconds> timeouts;

    // Both callbacks capture `this`, so the device must outlive the reader it returns.
    BoundedDescriptorReader Reader(milliseconds budget, milliseconds perTransfer) {
        return BoundedDescriptorReader(
            [this](const usb::SetupPacket& setup, std::span<std::uint8_t> buffer,
                   milliseconds timeout) -> std::optional<std::size_t> {
                timeouts.push_back(timeout);
                if (setup.bRequest == 0x06) {
                    const auto string = MsOsString(0x20);
                    // Fills the whole buffer from an 18-byte string, so a descriptor request may
                    // ask for 18 bytes at most.
                    std::copy_n(string.begin(), buffer.size(), buffer.begin());
                    return buffer.size();
                }
                now += timeout;
                return std::nullopt;
            },
            [this] { return now; }, budget, perTransfer);
    }
};

TEST(BoundedDescriptorReader, ASilentDeviceCostsTheBudgetAndNoMore) {
    SilentDevice device;
    auto reader = device.Reader(3000ms, 1000ms);
    usb::libusb::DeviceLayout layout;
    layout.vendorInterfaces = {0, 1, 2, 3};  // up to 1 + 4 * 4 requests without a bound
    EXPECT_EQ(UdevProperties(reader, layout), "TAVELIN_CONTROLLER_MODE=none\n");
    EXPECT_EQ(device.now - std::chrono::steady_clock::time_point{}, 3000ms);
    // The string request is offered 1000 ms but uses none of it. Three vendor requests then wait
    // 1000 ms each, which spends the 3000 ms, and no fifth request goes out.
    EXPECT_EQ(device.timeouts, (std::vector<milliseconds>{1000ms, 1000ms, 1000ms, 1000ms}));
}

TEST(BoundedDescriptorReader, TheLastRequestGetsOnlyTheTimeLeft) {
    SilentDevice device;
    auto reader = device.Reader(2500ms, 1000ms);
    std::vector<std::uint8_t> buffer(10);
    usb::SetupPacket vendor;
    vendor.bmRequestType = 0xC0;
    vendor.bRequest = 0x20;
    vendor.wLength = 10;
    // Two full waits leave 2500 - 2000 = 500 ms for the third call. The fourth call fails without
    // reaching the device, hence three time-outs for four calls.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(reader.ControlIn(vendor, buffer));
    EXPECT_EQ(device.timeouts, (std::vector<milliseconds>{1000ms, 1000ms, 500ms}));
}

TEST(BoundedDescriptorReader, UnderAMillisecondLeftSendsNothing) {
    // A time-out of 0 would mean waiting for ever.
    SilentDevice device;
    auto reader = device.Reader(1000ms, 1000ms);
    // The budget already runs from the reader's construction: 500 us of it remain, which is 0 in
    // whole milliseconds. The device would answer this string at once, so the failure can only
    // come from the reader.
    device.now += 999'500us;
    std::vector<std::uint8_t> buffer(18);
    usb::SetupPacket string;
    string.bmRequestType = 0x80;
    string.bRequest = 0x06;
    string.wLength = 18;
    EXPECT_FALSE(reader.ControlIn(string, buffer));
    EXPECT_TRUE(device.timeouts.empty());
}

}  // namespace
}  // namespace tavelin::udev_probe
