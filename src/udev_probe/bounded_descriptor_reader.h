// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <functional>

#include "usb/libusb/descriptor_reader.h"

namespace tavelin::udev_probe {

// Control-in requests that all end within one time budget: each gets the time left (at most
// its own cap) as its time-out, and none is sent once the budget is spent. udev waits for the
// probe before it finishes the device's event, so a device that does not answer must cost
// a bounded delay, not one time-out per request.
class BoundedDescriptorReader final : public usb::libusb::DescriptorReader {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using TimedControlIn = std::function<std::optional<std::size_t>(
        const usb::SetupPacket&, std::span<std::uint8_t>, std::chrono::milliseconds timeout)>;

    BoundedDescriptorReader(TimedControlIn transfer, Clock clock, std::chrono::milliseconds budget,
                            std::chrono::milliseconds perTransfer);

    [[nodiscard]] std::optional<std::size_t> ControlIn(const usb::SetupPacket& setup,
                                                       std::span<std::uint8_t> buffer) override;

  private:
    TimedControlIn m_transfer;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_perTransfer;
};

}  // namespace tavelin::udev_probe
