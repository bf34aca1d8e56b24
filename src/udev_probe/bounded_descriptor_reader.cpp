// SPDX-License-Identifier: Apache-2.0
#include "udev_probe/bounded_descriptor_reader.h"

#include <algorithm>
#include <utility>

namespace tavelin::udev_probe {

BoundedDescriptorReader::BoundedDescriptorReader(TimedControlIn transfer, Clock clock,
                                                 std::chrono::milliseconds budget,
                                                 std::chrono::milliseconds perTransfer)
    : m_transfer(std::move(transfer)),
      m_clock(std::move(clock)),
      m_deadline(m_clock() + budget),
      m_perTransfer(perTransfer) {}

std::optional<std::size_t> BoundedDescriptorReader::ControlIn(const usb::SetupPacket& setup,
                                                              std::span<std::uint8_t> buffer) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - m_clock());
    // Less than a millisecond left counts as none: a time-out of 0 means "wait for ever".
    if (left < std::chrono::milliseconds(1)) return std::nullopt;
    return m_transfer(setup, buffer, std::min(left, m_perTransfer));
}

}  // namespace tavelin::udev_probe
