// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/os_descriptor_probe.h"

#include <algorithm>
#include <optional>

#include "usb/libusb/libusb_constants.h"
#include "usb/libusb/ms_os_descriptors.h"

namespace tavelin::usb::libusb {
namespace {

using ByteVector = std::vector<std::uint8_t>;

SetupPacket Request(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                    std::uint16_t index, std::uint16_t length) {
    SetupPacket setup;
    setup.bmRequestType = requestType;
    setup.bRequest = request;
    setup.wValue = value;
    setup.wIndex = index;
    setup.wLength = length;
    return setup;
}

// The bytes a request returned, or nullopt when it failed.
std::optional<ByteVector> Read(DescriptorReader& reader, const SetupPacket& setup) {
    ByteVector buffer(setup.wLength);
    const auto received = reader.ControlIn(setup, buffer);
    if (!received || *received > buffer.size()) return std::nullopt;
    buffer.resize(*received);
    return buffer;
}

std::optional<ByteVector> ReadBos(DescriptorReader& reader) {
    const std::uint16_t value = kDescriptorTypeBos << 8;
    const auto header = Read(reader, Request(kRequestTypeStandardIn, kRequestGetDescriptor, value,
                                             /* wIndex */ 0, kBosHeaderLength));
    if (!header || header->size() < kBosHeaderLength) return std::nullopt;
    const std::uint16_t total = static_cast<std::uint16_t>((*header)[2] | ((*header)[3] << 8));
    if (total < kBosHeaderLength) return std::nullopt;
    return Read(reader, Request(kRequestTypeStandardIn, kRequestGetDescriptor, value, 0, total));
}

std::vector<InterfaceClasses> ApplyMsOs20(const std::vector<MsOs20InterfaceClass>& found,
                                          const DeviceLayout& layout) {
    std::vector<InterfaceClasses> result;
    for (const std::uint8_t number : layout.vendorInterfaces) {
        InterfaceClasses entry{number, {}};
        for (const auto& record : found) {
            // Device-level properties land on the interface Windows opens a non-composite
            // device on; a composite device's functions each carry their own subset.
            const bool applies = record.firstInterface
                                     ? *record.firstInterface == number
                                     : !layout.composite && layout.firstInterface == number;
            if (applies) entry.classes.push_back(record.interfaceClass);
        }
        if (!entry.classes.empty()) result.push_back(std::move(entry));
    }
    return result;
}

std::vector<InterfaceClasses> ProbeMsOs20(DescriptorReader& reader, const DeviceLayout& layout,
                                          const MsOs20SetInfo& info) {
    const auto set =
        Read(reader, Request(kRequestTypeVendorDeviceIn, info.vendorCode,
                             /* wValue */ 0, kMsOs20DescriptorIndex, info.totalLength));
    if (!set) return {};
    return ApplyMsOs20(ParseMsOs20DescriptorSet(*set, layout.configurationIndex), layout);
}

// Extended properties of one interface: header first for the length, then the whole
// descriptor, as Windows asks (some devices answer only these two lengths).
std::vector<Guid> ReadExtendedProperties(DescriptorReader& reader, std::uint8_t requestType,
                                         std::uint8_t vendorCode, std::uint8_t interface) {
    // wValue: interface number in the low byte, page 0 in the high byte.
    const auto header =
        Read(reader, Request(requestType, vendorCode, interface, kExtendedPropertiesIndex,
                             kExtendedPropertiesHeaderLength));
    if (!header) return {};
    const auto length = ParseExtendedPropertiesLength(*header);
    if (!length || *length > 0xFFFF) return {};
    const auto whole =
        Read(reader, Request(requestType, vendorCode, interface, kExtendedPropertiesIndex,
                             static_cast<std::uint16_t>(*length)));
    if (!whole) return {};
    return ParseExtendedProperties(*whole);
}

}  // namespace

std::vector<InterfaceClasses> ProbeMsOs10InterfaceClasses(DescriptorReader& reader,
                                                          const DeviceLayout& layout) {
    if (layout.vendorInterfaces.empty()) return {};
    const std::uint16_t value = (kDescriptorTypeString << 8) | kMsOsStringIndex;
    const auto string = Read(reader, Request(kRequestTypeStandardIn, kRequestGetDescriptor, value,
                                             /* wIndex */ 0, kMsOsStringLength));
    if (!string) return {};
    const auto vendorCode = ParseMsOsStringDescriptor(*string);
    if (!vendorCode) return {};
    std::vector<InterfaceClasses> result;
    for (const std::uint8_t number : layout.vendorInterfaces) {
        auto classes =
            ReadExtendedProperties(reader, kRequestTypeVendorInterfaceIn, *vendorCode, number);
        if (classes.empty())
            classes =
                ReadExtendedProperties(reader, kRequestTypeVendorDeviceIn, *vendorCode, number);
        if (!classes.empty()) result.push_back({number, std::move(classes)});
    }
    return result;
}

std::vector<InterfaceClasses> ProbeInterfaceClasses(DescriptorReader& reader,
                                                    const DeviceLayout& layout) {
    if (layout.vendorInterfaces.empty()) return {};
    if (layout.bcdUsb >= kFirstUsbVersionWithBos) {
        if (const auto bos = ReadBos(reader)) {
            if (const auto info = FindMsOs20SetInfo(*bos))
                return ProbeMsOs20(reader, layout, *info);
        }
    }
    return ProbeMsOs10InterfaceClasses(reader, layout);
}

}  // namespace tavelin::usb::libusb
