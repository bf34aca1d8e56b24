// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/udev_rule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tavelin::usb::libusb {
namespace {

// Checks the generated udev rule text by splitting it into comment lines and the rest, so that the
// active rules can be compared exactly. Each USB id must give one rule, and an empty id list must
// leave no active line.
std::vector<std::string> Lines(const std::string& text, bool comments) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // A blank line does not start with # and so counts as active; one in the text would fail
        // both tests.
        if (line.starts_with('#') == comments) lines.push_back(line);
    }
    return lines;
}

TEST(UdevRule, OneUaccessLinePerControllerId) {
    // Ids must come out as four lower-case hex digits with leading zeros, 0x00C4 as 00c4, because
    // udev compares them as text with the attributes in sysfs.
    const std::vector<UsbId> ids{{0x1A2B, 0x00C4}, {0x1A2B, 0xB00F}};
    const std::string text = UdevRuleText(ids);
    EXPECT_EQ(
        Lines(text, false),
        (std::vector<std::string>{
            R"(SUBSYSTEM=="usb", ATTR{idVendor}=="1a2b", ATTR{idProduct}=="00c4", TAG+="uaccess")",
            R"(SUBSYSTEM=="usb", ATTR{idVendor}=="1a2b", ATTR{idProduct}=="b00f", TAG+="uaccess")"}));
    EXPECT_NE(text.find("/etc/udev/rules.d/70-tavelin.rules"), std::string::npos);
    EXPECT_NE(text.find("udevadm control --reload"), std::string::npos);
}

TEST(UdevRule, WithoutControllersOnlyACommentedTemplate) {
    const std::string text = UdevRuleText({});
    EXPECT_TRUE(Lines(text, false).empty()) << "no active rule may match unknown devices";
    EXPECT_NE(text.find(R"(#SUBSYSTEM=="usb", ATTR{idVendor}=="VVVV", ATTR{idProduct}=="PPPP")"),
              std::string::npos);
    EXPECT_EQ(text.find("bInterfaceClass"), std::string::npos);
}

}  // namespace
}  // namespace tavelin::usb::libusb
