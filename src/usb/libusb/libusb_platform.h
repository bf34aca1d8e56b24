// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "usb/libusb/usb_id.h"
#include "usb/platform.h"

namespace tavelin::usb::libusb {

// What a front end can ask the libusb backend beyond the platform layer: how many devices
// it had to skip because the user may not open them (no udev rule yet).
class PermissionReport {
  public:
    virtual ~PermissionReport() = default;
    // Devices skipped with an access error while their interface classes were probed.
    [[nodiscard]] virtual std::size_t PermissionDeniedCount() const = 0;
};

// The platform layer on libusb-1.0. Returns nullptr and fills `error` when libusb cannot be
// initialised (no usbfs, no permission to list devices).
[[nodiscard]] std::unique_ptr<UsbPlatform> CreateLibusbPlatform(std::string& error);

// False when libusb lists no USB device at all, not even a root hub: USB itself is out of
// reach (no usbfs in a container, no USB controller in a virtual machine), however libusb
// started. True for any other backend.
[[nodiscard]] bool SeesUsbBus(const UsbPlatform& platform);

// The permission count of a platform made by CreateLibusbPlatform; 0 for any other backend.
[[nodiscard]] std::size_t PermissionDeniedCount(const UsbPlatform& platform);

// Vendor and product ids of the present controllers (devices whose OS descriptors name the
// application or bootloader interface class); empty for any other backend.
[[nodiscard]] std::vector<UsbId> VisibleControllerIds(UsbPlatform& platform);

}  // namespace tavelin::usb::libusb
