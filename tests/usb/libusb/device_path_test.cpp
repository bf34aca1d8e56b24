// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/device_path.h"

#include <gtest/gtest.h>

namespace tavelin::usb::libusb {
namespace {

// Pins the text form of a device path by writing paths out and parsing them back. The list in
// braces is joined by dots and the last number follows the @, so {1, {2, 3}, 1, 0, 7} reads
// usb:1-2.3:1.0@7.
TEST(DevicePath, RoundTripsThroughItsText) {
    const DevicePath path{1, {2, 3}, 1, 0, 7};
    EXPECT_EQ(path.ToString(), "usb:1-2.3:1.0@7");
    EXPECT_EQ(DevicePath::Parse("usb:1-2.3:1.0@7"), path);
    // Seven entries in the dotted list still parse, while the rejected texts below include one
    // with eight.
    const DevicePath deep{255, {1, 2, 3, 4, 5, 6, 7}, 2, 3, 127};
    EXPECT_EQ(DevicePath::Parse(deep.ToString()), deep);
}

TEST(DevicePath, ReEnumerationChangesThePath) {
    DevicePath before{1, {4}, 1, 0, 9};
    DevicePath after = before;
    after.address = 10;
    EXPECT_NE(before.ToString(), after.ToString());
}

TEST(DevicePath, RejectsMalformedText) {
    for (const char* text :
         {"", "usb:", "usb:1-2.3:1.0", "usb:1-2.3:1.0@", "usb:1-:1.0@7", "usb:1-2..3:1.0@7",
          "usb:1-2.:1.0@7", "usb:1-0:1.0@7", "usb:1-256:1.0@7", "usb:1-2:1.0@7x", "usb:-1-2:1.0@7",
          "USB:1-2:1.0@7", "usb:1-1.2.3.4.5.6.7.8:1.0@7", "usb:1-2:1:0@7", "usb:1-+2:1.0@7",
          "\\\\?\\usb#vid_1234&pid_5678"}) {
        EXPECT_EQ(DevicePath::Parse(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tavelin::usb::libusb
