// SPDX-License-Identifier: Apache-2.0
// libFuzzer entry over everything that reads device-supplied descriptor bytes: the parsers on
// their own, and the probe driven by a device whose answers come from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "usb/libusb/device_path.h"
#include "usb/libusb/ms_os_descriptors.h"
#include "usb/libusb/os_descriptor_probe.h"

namespace {

using namespace tavelin::usb;
using namespace tavelin::usb::libusb;

// Answers each request with the next chunk of the input: a 16-bit little-endian length, then
// up to that many bytes (0xFFFF: the request fails).
class InputDevice final : public DescriptorReader {
  public:
    explicit InputDevice(std::span<const std::uint8_t> input) : m_input(input) {}

    std::optional<std::size_t> ControlIn(const SetupPacket&,
                                         std::span<std::uint8_t> buffer) override {
        if (m_input.size() < 2) return std::nullopt;
        const std::size_t length = m_input[0] | (m_input[1] << 8);
        m_input = m_input.subspan(2);
        if (length == 0xFFFF) return std::nullopt;
        const std::size_t count = std::min({length, buffer.size(), m_input.size()});
        std::copy_n(m_input.begin(), count, buffer.begin());
        m_input = m_input.subspan(count);
        return count;
    }

  private:
    std::span<const std::uint8_t> m_input;
};

void Probe(std::span<const std::uint8_t> input) {
    if (input.size() < 2) return;
    DeviceLayout layout;
    layout.bcdUsb = (input[0] & 1) ? 0x0210 : 0x0200;
    layout.composite = (input[0] & 2) != 0;
    layout.configurationIndex = input[0] >> 6;
    layout.vendorInterfaces = {0, static_cast<std::uint8_t>(input[1] & 3)};
    InputDevice device(input.subspan(2));
    (void)ProbeInterfaceClasses(device, layout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    (void)FindMsOs20SetInfo(input);
    (void)ParseMsOs20DescriptorSet(input, size > 0 ? data[size - 1] & 1 : 0);
    (void)ParseMsOsStringDescriptor(input);
    (void)ParseExtendedPropertiesLength(input);
    (void)ParseExtendedProperties(input);
    (void)DevicePath::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    Probe(input);
    return 0;
}
