// SPDX-License-Identifier: Apache-2.0
#include "usb/guid.h"

#include <cstdio>

namespace tavelin::usb {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 2*bytes hex digits at text[pos...] into value; false on a non-hex digit.
bool ReadHex(std::string_view text, std::size_t pos, int bytes, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < bytes * 2; ++i) {
        const int d = HexDigit(text[pos + static_cast<std::size_t>(i)]);
        if (d < 0) return false;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return true;
}

}  // namespace

std::string Guid::ToString() const {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2],
                  data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    Guid guid;
    std::uint64_t v = 0;
    if (!ReadHex(text, 0, 4, v)) return std::nullopt;
    guid.data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(text, 9, 2, v)) return std::nullopt;
    guid.data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 14, 2, v)) return std::nullopt;
    guid.data3 = static_cast<std::uint16_t>(v);
    const std::size_t starts[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, starts[i], 1, v)) return std::nullopt;
        guid.data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return guid;
}

}  // namespace tavelin::usb
