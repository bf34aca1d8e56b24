// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// Byte fixtures of Microsoft OS descriptors. Headers are spelled out byte by byte; only the
// UTF-16LE strings inside them are generated.
namespace tavelin::usb::libusb::fixtures {

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE of `text` followed by `terminators` NUL characters.
inline Bytes Utf16(std::string_view text, int terminators = 1) {
    Bytes bytes;
    for (const char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    for (int i = 0; i < terminators; ++i) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline constexpr std::string_view kAppGuidText = "{6987B675-8CBC-4BD3-A557-C627CEA223DC}";
inline constexpr std::string_view kBLGuidText = "{8b0f5a33-31d5-4532-b75b-79d41c7c3283}";

// ---- MS OS 2.0 ----------------------------------------------------------------------------

// Registry property "DeviceInterfaceGUIDs", REG_MULTI_SZ, one GUID: 10 + 42 + 80 = 132 bytes.
inline Bytes RegGuids(std::string_view guid = kAppGuidText) {
    return Cat({{0x84, 0x00, 0x04, 0x00, 0x07, 0x00, 0x2A, 0x00},
                Utf16("DeviceInterfaceGUIDs"),
                {0x50, 0x00},
                Utf16(guid, 2)});
}

// Registry property "DeviceInterfaceGUID", REG_SZ: 10 + 40 + 78 = 128 bytes.
inline Bytes RegGuid(std::string_view guid = kBLGuidText) {
    return Cat({{0x80, 0x00, 0x04, 0x00, 0x01, 0x00, 0x28, 0x00},
                Utf16("DeviceInterfaceGUID"),
                {0x4E, 0x00},
                Utf16(guid)});
}

// Compatible ID "WINUSB": 20 bytes.
inline Bytes CompatWinUsb() {
    return {0x14, 0x00, 0x03, 0x00, 'W', 'I', 'N', 'U', 'S', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Set header, Windows 8.1, wTotalLength 178: configuration 0 > function 1 > WINUSB + GUIDs.
inline Bytes MsOs20SetWithFunction() {
    return Cat({{0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0xB2, 0x00},
                {0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA8, 0x00},
                {0x08, 0x00, 0x02, 0x00, 0x01, 0x00, 0xA0, 0x00},
                CompatWinUsb(),
                RegGuids()});
}

// Set header with device-level features only (non-composite device): 10 + 20 + 128 = 158.
inline Bytes MsOs20SetDeviceLevel() {
    return Cat(
        {{0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0x9E, 0x00}, CompatWinUsb(), RegGuid()});
}

// BOS: USB 2.0 extension + MS OS 2.0 platform capability (vendor code 0x21, set of 178 bytes).
inline Bytes BosWithMsOs20(std::uint8_t vendorCode = 0x21, std::uint8_t setLength = 0xB2) {
    return {0x05, 0x0F, 0x28, 0x00, 0x02,                   // BOS header
            0x07, 0x10, 0x02, 0x06, 0x00,      0x00, 0x00,  // USB 2.0 ext
            0x1C, 0x10, 0x05, 0x00,                         // platform cap
            0xDF, 0x60, 0xDD, 0xD8, 0x89,      0x45, 0xC7,       0x4C, 0x9C, 0xD2, 0x65,  // UUID
            0x9D, 0x9E, 0x64, 0x8A, 0x9F,                                                 //
            0x00, 0x00, 0x03, 0x06, setLength, 0x00, vendorCode, 0x00};  // set info
}

// BOS with only a USB 2.0 extension capability.
inline Bytes BosWithoutMsOs20() {
    return {0x05, 0x0F, 0x0C, 0x00, 0x01, 0x07, 0x10, 0x02, 0x06, 0x00, 0x00, 0x00};
}

// ---- MS OS 1.0 ----------------------------------------------------------------------------

// String descriptor 0xEE: "MSFT100", vendor code, pad.
inline Bytes MsOsString(std::uint8_t vendorCode = 0x20) {
    return Cat({{0x12, 0x03}, Utf16("MSFT100", 0), {vendorCode, 0x00}});
}

// Custom property section "DeviceInterfaceGUIDs", REG_MULTI_SZ: 14 + 42 + 80 = 136 bytes.
inline Bytes SectionGuids(std::string_view guid = kAppGuidText) {
    return Cat({{0x88, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x2A, 0x00},
                Utf16("DeviceInterfaceGUIDs"),
                {0x50, 0x00, 0x00, 0x00},
                Utf16(guid, 2)});
}

// Custom property section "DeviceInterfaceGUID", REG_SZ: 14 + 40 + 78 = 132 bytes.
inline Bytes SectionGuid(std::string_view guid = kBLGuidText) {
    return Cat({{0x84, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x28, 0x00},
                Utf16("DeviceInterfaceGUID"),
                {0x4E, 0x00, 0x00, 0x00},
                Utf16(guid)});
}

// Custom property section "Label", REG_SZ "Fan": 14 + 12 + 8 = 34 bytes.
inline Bytes SectionLabel() {
    return Cat({{0x22, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00},
                Utf16("Label"),
                {0x08, 0x00, 0x00, 0x00},
                Utf16("Fan")});
}

// Extended properties: header (dwLength 180, version 1.00, wIndex 5, two sections).
inline Bytes ExtendedPropertiesLabelAndGuids() {
    return Cat({{0xB4, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x02, 0x00},
                SectionLabel(),
                SectionGuids()});
}

// Extended properties with one REG_SZ DeviceInterfaceGUID section: 10 + 132 = 142.
inline Bytes ExtendedPropertiesGuid() {
    return Cat({{0x8E, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x01, 0x00}, SectionGuid()});
}

// A copy with bytes [at, at + replacement.size()) replaced.
inline Bytes Patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> replacement) {
    for (const std::uint8_t value : replacement) bytes.at(at++) = value;
    return bytes;
}

inline Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

}  // namespace tavelin::usb::libusb::fixtures
