// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "usb/libusb/descriptor_fixtures.h"
#include "usb/libusb/descriptor_reader.h"

namespace tavelin::usb::libusb::fixtures {

// A device answering control-in requests from a table keyed by (bmRequestType, bRequest,
// wValue, wIndex); anything else stalls. Every request is recorded.
class FakeDevice final : public DescriptorReader {
  public:
    using Key = std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t>;

    void Answer(Key key, Bytes bytes) { m_answers[key] = std::move(bytes); }

    std::optional<std::size_t> ControlIn(const SetupPacket& setup,
                                         std::span<std::uint8_t> buffer) override {
        m_requests.push_back(setup);
        const auto found =
            m_answers.find({setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex});
        if (found == m_answers.end()) return std::nullopt;
        const std::size_t count = std::min(buffer.size(), found->second.size());
        std::copy_n(found->second.begin(), count, buffer.begin());
        return count;
    }

    // The setup packets sent, as "bmRequestType bRequest wValue wIndex wLength" in hex.
    std::vector<std::string> Requests() const {
        std::vector<std::string> texts;
        for (const SetupPacket& s : m_requests) {
            char text[32];
            std::snprintf(text, sizeof text, "%02X %02X %04X %04X %04X", s.bmRequestType,
                          s.bRequest, s.wValue, s.wIndex, s.wLength);
            texts.emplace_back(text);
        }
        return texts;
    }

  private:
    std::map<Key, Bytes> m_answers;
    std::vector<SetupPacket> m_requests;
};

constexpr FakeDevice::Key kBos{0x80, 0x06, 0x0F00, 0};
constexpr FakeDevice::Key kMsOsString{0x80, 0x06, 0x03EE, 0};

}  // namespace tavelin::usb::libusb::fixtures
