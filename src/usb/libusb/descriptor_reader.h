// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "usb/setup_packet.h"

namespace tavelin::usb::libusb {

// Device-to-host control requests on an opened device, as the OS descriptor probe needs them.
class DescriptorReader {
  public:
    virtual ~DescriptorReader() = default;
    // The number of bytes the device returned into `buffer` (wLength == buffer.size()), or
    // nullopt when the request failed (stall, time-out, device gone).
    [[nodiscard]] virtual std::optional<std::size_t> ControlIn(const SetupPacket& setup,
                                                               std::span<std::uint8_t> buffer) = 0;
};

}  // namespace tavelin::usb::libusb
