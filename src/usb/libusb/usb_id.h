// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <compare>
#include <cstdint>

namespace tavelin::usb::libusb {

// Vendor and product id of a USB device.
struct UsbId {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend auto operator<=>(const UsbId&, const UsbId&) = default;
};

}  // namespace tavelin::usb::libusb
