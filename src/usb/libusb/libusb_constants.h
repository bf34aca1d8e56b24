// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavelin::usb::libusb {

// Standard requests and descriptor types (USB 2.0 ch. 9, USB 3.2 BOS).
inline constexpr std::uint8_t kRequestTypeStandardIn = 0x80;
inline constexpr std::uint8_t kRequestTypeVendorDeviceIn = 0xC0;
inline constexpr std::uint8_t kRequestTypeVendorInterfaceIn = 0xC1;
inline constexpr std::uint8_t kRequestGetDescriptor = 0x06;
inline constexpr std::uint8_t kDescriptorTypeString = 0x03;
inline constexpr std::uint8_t kDescriptorTypeBos = 0x0F;
inline constexpr std::uint8_t kDescriptorTypeDeviceCapability = 0x10;
inline constexpr std::uint8_t kCapabilityTypePlatform = 0x05;
inline constexpr std::uint8_t kVendorSpecificClass = 0xFF;
// Devices announce a BOS descriptor from USB 2.01 on; older ones may stall or misbehave.
inline constexpr std::uint16_t kFirstUsbVersionWithBos = 0x0201;
inline constexpr std::size_t kBosHeaderLength = 5;
inline constexpr std::size_t kCapabilityHeaderLength = 3;

// Microsoft OS 2.0 descriptors.
inline constexpr std::array<std::uint8_t, 16> kMsOs20PlatformUuid{
    0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C,
    0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F};  // D8DD60DF-4589-4CC7-9CD2-659D9E648A9F
inline constexpr std::size_t kPlatformCapabilityHeaderLength = 20;  // up to and with the UUID
inline constexpr std::size_t kMsOs20SetInfoLength = 8;
inline constexpr std::uint16_t kMsOs20DescriptorIndex = 7;
inline constexpr std::uint16_t kMsOs20SetHeader = 0x00;
inline constexpr std::uint16_t kMsOs20SubsetHeaderConfiguration = 0x01;
inline constexpr std::uint16_t kMsOs20SubsetHeaderFunction = 0x02;
inline constexpr std::uint16_t kMsOs20FeatureRegProperty = 0x04;
inline constexpr std::size_t kMsOs20SetHeaderLength = 10;
inline constexpr std::size_t kMsOs20SubsetHeaderLength = 8;
inline constexpr std::size_t kMsOs20DescriptorHeaderLength = 4;
inline constexpr std::size_t kMsOs20RegPropertyFixedLength = 10;

// Microsoft OS 1.0 descriptors.
inline constexpr std::uint8_t kMsOsStringIndex = 0xEE;
inline constexpr std::size_t kMsOsStringLength = 0x12;
inline constexpr std::u16string_view kMsOsStringSignature = u"MSFT100";
inline constexpr std::uint16_t kExtendedPropertiesIndex = 5;
inline constexpr std::uint16_t kExtendedPropertiesVersion = 0x0100;
inline constexpr std::size_t kExtendedPropertiesHeaderLength = 10;
inline constexpr std::size_t kExtendedPropertySectionFixedLength = 14;

// Registry value types and the value names WinUSB takes its interface classes from.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::string_view kDeviceInterfaceGuids = "DeviceInterfaceGUIDs";
inline constexpr std::string_view kDeviceInterfaceGuid = "DeviceInterfaceGUID";

// Platform behaviour.
inline constexpr unsigned int kControlTimeoutMs = 5000;
inline constexpr std::size_t kMaxPortDepth = 7;

}  // namespace tavelin::usb::libusb
