// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <vector>

#include "usb/guid.h"
#include "usb/libusb/descriptor_reader.h"

namespace tavelin::usb::libusb {

// What the probe needs to know of a device, all from descriptors the system has cached.
struct DeviceLayout {
    std::uint16_t bcdUsb = 0;
    std::uint8_t configurationIndex = 0;  // index of the active configuration
    std::uint8_t firstInterface = 0;      // the interface a non-composite device is opened on
    bool composite = false;               // Windows would load its composite driver
    std::vector<std::uint8_t> vendorInterfaces;  // class 0xFF, alternate setting 0
};

struct InterfaceClasses {
    std::uint8_t interfaceNumber = 0;
    std::vector<Guid> classes;
    friend bool operator==(const InterfaceClasses&, const InterfaceClasses&) = default;
};

// Reads the Microsoft OS descriptors the way Windows does (MS OS 2.0 when the BOS descriptor
// announces it, MS OS 1.0 otherwise) and returns the interface classes of each vendor-specific
// interface that has any. A device without vendor-specific interfaces gets no request at all.
[[nodiscard]] std::vector<InterfaceClasses> ProbeInterfaceClasses(DescriptorReader& reader,
                                                                  const DeviceLayout& layout);

// The MS OS 1.0 part alone: the string 0xEE and, only when it names a vendor code, the
// extended properties of each vendor-specific interface. What Windows asks of every device it
// first meets, so also what may be asked of any device udev announces.
[[nodiscard]] std::vector<InterfaceClasses> ProbeMsOs10InterfaceClasses(DescriptorReader& reader,
                                                                        const DeviceLayout& layout);

}  // namespace tavelin::usb::libusb
