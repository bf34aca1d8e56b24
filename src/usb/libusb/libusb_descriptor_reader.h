// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <libusb.h>

#include "usb/libusb/descriptor_reader.h"

namespace tavelin::usb::libusb {

// Control-in requests on an open libusb device handle, remembering whether the device went
// away meanwhile (then the probe's answer must not be kept).
class LibusbDescriptorReader final : public DescriptorReader {
  public:
    explicit LibusbDescriptorReader(libusb_device_handle* handle) : m_handle(handle) {}

    [[nodiscard]] std::optional<std::size_t> ControlIn(const SetupPacket& setup,
                                                       std::span<std::uint8_t> buffer) override;
    // The same with a time-out of its own, for callers that must end within a bound.
    [[nodiscard]] std::optional<std::size_t> ControlIn(const SetupPacket& setup,
                                                       std::span<std::uint8_t> buffer,
                                                       unsigned int timeoutMs);
    [[nodiscard]] bool DeviceLost() const { return m_deviceLost; }

  private:
    libusb_device_handle* m_handle;
    bool m_deviceLost = false;
};

}  // namespace tavelin::usb::libusb
