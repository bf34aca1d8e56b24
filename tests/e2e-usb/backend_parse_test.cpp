// SPDX-License-Identifier: Apache-2.0
// The libusb backend's parsers read the Microsoft OS descriptors the e2e gadget sends: a
// mismatch found here costs a second, found in the QEMU guest it costs a boot.

#include <gtest/gtest.h>

#include "gadget/ms_os_descriptors.h"
#include "usb/interface_classes.h"
#include "usb/libusb/ms_os_descriptors.h"

namespace tavelin::e2e {
namespace {

TEST(BackendReadsGadgetDescriptors, ExtendedPropertiesYieldTheModesInterfaceClass) {
    for (const usb::Guid& guid : {usb::AppInterfaceClass, usb::BLInterfaceClass}) {
        const auto descriptor = ExtendedPropertiesDescriptor(guid.ToString());
        EXPECT_EQ(usb::libusb::ParseExtendedPropertiesLength(std::span(descriptor).first(10)),
                  descriptor.size());
        EXPECT_EQ(usb::libusb::ParseExtendedProperties(descriptor), std::vector<usb::Guid>{guid});
    }
}

}  // namespace
}  // namespace tavelin::e2e
