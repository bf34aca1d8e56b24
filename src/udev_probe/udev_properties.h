// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "usb/libusb/os_descriptor_probe.h"

namespace tavelin::udev_probe {

// The property the rules test: which mode a controller is in, from the interface class its
// OS descriptors name.
inline constexpr const char* kModeProperty = "TAVELIN_CONTROLLER_MODE";

// What the probe prints for udev's IMPORT{program}: "TAVELIN_CONTROLLER_MODE=application\n"
// or "...=bootloader\n" when a vendor-specific interface names one of the controllers'
// interface classes, "...=none\n" otherwise, which the rules keep so that the device's later
// events ask it nothing. Only the MS OS 1.0 requests are sent, none at all to a device without
// a vendor-specific interface.
[[nodiscard]] std::string UdevProperties(usb::libusb::DescriptorReader& reader,
                                         const usb::libusb::DeviceLayout& layout);

// "TAVELIN_CONTROLLER_MODE=none\n".
[[nodiscard]] std::string NotAControllerProperties();

}  // namespace tavelin::udev_probe
