// SPDX-License-Identifier: Apache-2.0
#include "ms_os_descriptors.h"

namespace tavelin::e2e {
namespace {

constexpr std::uint16_t kVersion = 0x0100;
// 16 = 4 length + 2 version + 2 index + 1 count + 7 reserved, the bytes written before the
// function section.
constexpr std::uint32_t kCompatHeaderLength = 16;
constexpr std::uint32_t kCompatFunctionLength = 24;
constexpr std::uint32_t kPropertiesHeaderLength = 10;
// 14 = 4 section size + 4 type + 2 name length + 4 data length. The name and the data themselves
// are added on top.
constexpr std::uint32_t kPropertyFixedLength = 14;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::string_view kPropertyName = "DeviceInterfaceGUIDs";

void U8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}
void Le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    U8(out, static_cast<std::uint8_t>(v));
    U8(out, static_cast<std::uint8_t>(v >> 8));
}
void Le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Le16(out, static_cast<std::uint16_t>(v));
    Le16(out, static_cast<std::uint16_t>(v >> 16));
}
void Zeros(std::vector<std::uint8_t>& out, std::size_t n) {
    out.insert(out.end(), n, 0);
}
// ASCII text as UTF-16LE, followed by `terminators` NUL characters.
void Utf16(std::vector<std::uint8_t>& out, std::string_view text, int terminators) {
    // The cast to an unsigned byte comes before widening, so a char that is negative on this
    // platform cannot fill the high byte with ones.
    for (char c : text) Le16(out, static_cast<std::uint8_t>(c));
    for (int i = 0; i < terminators; ++i) Le16(out, 0);
}

}  // namespace

std::vector<std::uint8_t> CompatIdDescriptor() {
    std::vector<std::uint8_t> out;
    Le32(out, kCompatHeaderLength + kCompatFunctionLength);
    Le16(out, kVersion);
    Le16(out, kMsOsCompatIdIndex);
    U8(out, 1);  // bCount
    Zeros(out, 7);
    U8(out, 0);  // bFirstInterfaceNumber
    U8(out, 1);  // reserved, 1 by Microsoft's specification
    // The explicit length 8 keeps the two padding NULs; a view made from the bare literal would
    // stop after 6 bytes and shift all later fields.
    for (char c : std::string_view("WINUSB\0\0", 8)) U8(out, static_cast<std::uint8_t>(c));
    Zeros(out, 8);  // subCompatibleID
    Zeros(out, 6);
    return out;
}

std::vector<std::uint8_t> ExtendedPropertiesDescriptor(std::string_view interfaceGuid) {
    // Both lengths count bytes and include the terminators: the name takes (20 + 1) * 2 = 42, and
    // a 38-character GUID takes (38 + 2) * 2 = 80. They must agree with the terminator counts
    // passed to Utf16 below. The section is then 14 + 42 + 80 = 136 and the whole descriptor 146.
    const auto nameLength = static_cast<std::uint32_t>((kPropertyName.size() + 1) * 2);
    const auto dataLength = static_cast<std::uint32_t>((interfaceGuid.size() + 2) * 2);
    const std::uint32_t size = kPropertyFixedLength + nameLength + dataLength;
    std::vector<std::uint8_t> out;
    Le32(out, kPropertiesHeaderLength + size);
    Le16(out, kVersion);
    Le16(out, kMsOsExtendedPropertiesIndex);
    Le16(out, 1);  // wCount
    Le32(out, size);
    Le32(out, kRegMultiSz);
    Le16(out, static_cast<std::uint16_t>(nameLength));
    Utf16(out, kPropertyName, 1);
    Le32(out, dataLength);
    Utf16(out, interfaceGuid, 2);  // one string, then the list's closing NUL
    return out;
}

}  // namespace tavelin::e2e
