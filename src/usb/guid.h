// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin::usb {

// A device interface class, as Windows names it.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;

    // "{6987B675-8CBC-4BD3-A557-C627CEA223DC}" (upper case, with braces).
    [[nodiscard]] std::string ToString() const;
    // Accepts the form above with or without braces, in either letter case.
    [[nodiscard]] static std::optional<Guid> Parse(std::string_view text);
};

}  // namespace tavelin::usb
