// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/os_descriptor_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "usb/interface_classes.h"
#include "usb/libusb/descriptor_fixtures.h"
#include "usb/libusb/fake_device.h"

namespace tavelin::usb::libusb {
namespace {

using namespace fixtures;

DeviceLayout Layout(std::uint16_t bcdUsb, std::vector<std::uint8_t> vendorInterfaces,
                    bool composite = false) {
    DeviceLayout layout;
    layout.bcdUsb = bcdUsb;
    layout.composite = composite;
    layout.vendorInterfaces = std::move(vendorInterfaces);
    return layout;
}

TEST(OsDescriptorProbe, MsOs10DeviceIsAskedLikeWindowsAsksIt) {
    FakeDevice device;
    device.Answer(kMsOsString, MsOsString(0x20));
    // 0xC1 addresses the interface, wValue carries its number and wIndex 5 selects the extended
    // properties. The request code 0x20 is the vendor code from the string above.
    device.Answer({0xC1, 0x20, 0x0000, 5}, ExtendedPropertiesLabelAndGuids());
    const auto found = ProbeInterfaceClasses(device, Layout(0x0200, {0}));
    EXPECT_EQ(found, (std::vector<InterfaceClasses>{{0, {AppInterfaceClass}}}));
    // No BOS request below USB 2.01; the header first, then exactly dwLength (180 = 0xB4).
    EXPECT_EQ(device.Requests(),
              (std::vector<std::string>{"80 06 03EE 0000 0012", "C1 20 0000 0005 000A",
                                        "C1 20 0000 0005 00B4"}));
}

TEST(OsDescriptorProbe, MsOs10FallsBackToDeviceRecipientPerInterface) {
    FakeDevice device;
    device.Answer(kMsOsString, MsOsString(0x20));
    // Only the device recipient, 0xC0, is answered, so the 0xC1 read stalls first. The interface
    // number stays in wValue, and 0x8E in the last request is the 142 bytes stated by the header.
    device.Answer({0xC0, 0x20, 0x0002, 5}, ExtendedPropertiesGuid());
    const auto found = ProbeInterfaceClasses(device, Layout(0x0110, {2}));
    EXPECT_EQ(found, (std::vector<InterfaceClasses>{{2, {BLInterfaceClass}}}));
    EXPECT_EQ(device.Requests(),
              (std::vector<std::string>{"80 06 03EE 0000 0012", "C1 20 0002 0005 000A",
                                        "C0 20 0002 0005 000A", "C0 20 0002 0005 008E"}));
}

TEST(OsDescriptorProbe, MsOs20SetIsReadWithItsVendorCodeAndNoMsOs10Request) {
    FakeDevice device;
    device.Answer(kBos, BosWithMsOs20(0x21, 0xB2));
    device.Answer({0xC0, 0x21, 0, 7}, MsOs20SetWithFunction());
    device.Answer(kMsOsString, MsOsString(0x20));  // must not be used
    const auto found = ProbeInterfaceClasses(device, Layout(0x0210, {0, 1}, true));
    // Interface 0 gets no entry because the set names only interface 1. The requests show two
    // lengths being learned on the way: 0x28 from the BOS header, then 0xB2 from the set info.
    EXPECT_EQ(found, (std::vector<InterfaceClasses>{{1, {AppInterfaceClass}}}));
    EXPECT_EQ(device.Requests(),
              (std::vector<std::string>{"80 06 0F00 0000 0005", "80 06 0F00 0000 0028",
                                        "C0 21 0000 0007 00B2"}));
}

TEST(OsDescriptorProbe, DeviceLevelMsOs20PropertyAppliesOnlyToANonCompositeDevice) {
    FakeDevice device;
    device.Answer(kBos, BosWithMsOs20(0x21, 0x9E));
    device.Answer({0xC0, 0x21, 0, 7}, MsOs20SetDeviceLevel());
    EXPECT_EQ(ProbeInterfaceClasses(device, Layout(0x0210, {0})),
              (std::vector<InterfaceClasses>{{0, {BLInterfaceClass}}}));
    // Device and answers are unchanged and only the layout differs. The property names no
    // interface, so on a composite device it is given to none of them.
    EXPECT_TRUE(ProbeInterfaceClasses(device, Layout(0x0210, {0, 1}, true)).empty());
}

TEST(OsDescriptorProbe, BosWithoutMsOs20OrStallingFallsBackToMsOs10) {
    // Both ways of lacking a set must lead to the MS OS 1.0 string. A new device in each pass
    // keeps the answers of one case out of the other.
    for (const bool bosStalls : {false, true}) {
        SCOPED_TRACE(bosStalls ? "BOS stalls" : "BOS without MS OS 2.0");
        FakeDevice device;
        if (!bosStalls) device.Answer(kBos, BosWithoutMsOs20());
        device.Answer(kMsOsString, MsOsString(0x20));
        device.Answer({0xC1, 0x20, 0, 5}, ExtendedPropertiesGuid());
        EXPECT_EQ(ProbeInterfaceClasses(device, Layout(0x0210, {0})),
                  (std::vector<InterfaceClasses>{{0, {BLInterfaceClass}}}));
    }
}

TEST(OsDescriptorProbe, NoVendorRequestWithoutAVendorInterfaceOrMsOsString) {
    FakeDevice plain;
    // With no vendor interface not even the BOS is read, although version 2.10 would allow it.
    EXPECT_TRUE(ProbeInterfaceClasses(plain, Layout(0x0210, {})).empty());
    EXPECT_TRUE(plain.Requests().empty());

    FakeDevice noString;  // a vendor device without OS descriptors: one standard request only
    EXPECT_TRUE(ProbeInterfaceClasses(noString, Layout(0x0200, {0})).empty());
    EXPECT_EQ(noString.Requests(), (std::vector<std::string>{"80 06 03EE 0000 0012"}));

    FakeDevice wrongString;
    wrongString.Answer(kMsOsString, Cat({{0x12, 0x03}, Utf16("MSFT200", 0), {0x20, 0}}));
    EXPECT_TRUE(ProbeInterfaceClasses(wrongString, Layout(0x0200, {0})).empty());
    // The one request is the string read itself: the 0x20 in a string with the wrong signature
    // must not be used as a vendor code.
    EXPECT_EQ(wrongString.Requests().size(), 1u);
}

TEST(OsDescriptorProbe, ShortAnswersGiveNoClass) {
    FakeDevice device;
    device.Answer(kMsOsString, MsOsString(0x20));
    // The header claims 180 bytes but the device sends only 100.
    device.Answer({0xC1, 0x20, 0, 5}, Truncated(ExtendedPropertiesLabelAndGuids(), 100));
    // Four bytes cannot hold the ten-byte header, so the device recipient offers no way out
    // either.
    device.Answer({0xC0, 0x20, 0, 5}, Truncated(ExtendedPropertiesLabelAndGuids(), 4));
    EXPECT_TRUE(ProbeInterfaceClasses(device, Layout(0x0200, {0})).empty());
}

}  // namespace
}  // namespace tavelin::usb::libusb
