// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <libusb.h>

#include <memory>

#include "usb/libusb/os_descriptor_probe.h"

namespace tavelin::usb::libusb {

struct ConfigDeleter {
    void operator()(libusb_config_descriptor* config) const {
        libusb_free_config_descriptor(config);
    }
};
using Config = std::unique_ptr<libusb_config_descriptor, ConfigDeleter>;

// What the OS descriptor probe needs to know of a device, from the descriptors the kernel
// cached when it enumerated it: working it out sends the device nothing.
[[nodiscard]] DeviceLayout LayoutOf(libusb_device* device,
                                    const libusb_device_descriptor& descriptor,
                                    const libusb_config_descriptor& config);

}  // namespace tavelin::usb::libusb
