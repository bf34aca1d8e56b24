// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/libusb_descriptor_reader.h"

#include "usb/libusb/libusb_constants.h"

namespace tavelin::usb::libusb {

std::optional<std::size_t> LibusbDescriptorReader::ControlIn(const SetupPacket& setup,
                                                             std::span<std::uint8_t> buffer) {
    return ControlIn(setup, buffer, kControlTimeoutMs);
}

std::optional<std::size_t> LibusbDescriptorReader::ControlIn(const SetupPacket& setup,
                                                             std::span<std::uint8_t> buffer,
                                                             unsigned int timeoutMs) {
    if (m_deviceLost || buffer.size() != setup.wLength) return std::nullopt;
    const int result =
        libusb_control_transfer(m_handle, setup.bmRequestType, setup.bRequest, setup.wValue,
                                setup.wIndex, buffer.data(), setup.wLength, timeoutMs);
    if (result == LIBUSB_ERROR_NO_DEVICE) m_deviceLost = true;
    if (result < 0) return std::nullopt;
    return static_cast<std::size_t>(result);
}

}  // namespace tavelin::usb::libusb
