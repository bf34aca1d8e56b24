// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/ms_os_descriptors.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "usb/libusb/libusb_constants.h"

namespace tavelin::usb::libusb {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t Le16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Le32(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Le16(bytes, at)) |
           (static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16);
}

// UTF-16LE text as code units; a non-ASCII unit can never be part of a name or GUID we
// accept, so it is kept as a character no GUID or name contains.
std::string NarrowUtf16(Bytes bytes) {
    std::string text;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint16_t unit = Le16(bytes, at);
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '\x7F');
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A registry value name up to its terminating NUL.
std::string ValueName(Bytes utf16) {
    std::string name = NarrowUtf16(utf16);
    name.resize(std::min(name.size(), name.find('\0')));
    return name;
}

// The GUIDs of a DeviceInterfaceGUID(s) value; an entry that is no GUID is ignored, as
// Windows ignores it. Other values give none.
std::vector<Guid> GuidsOfProperty(std::uint32_t type, Bytes name, Bytes data) {
    const std::string valueName = ValueName(name);
    const bool multi = type == kRegMultiSz && EqualsIgnoringCase(valueName, kDeviceInterfaceGuids);
    const bool single = type == kRegSz && EqualsIgnoringCase(valueName, kDeviceInterfaceGuid);
    std::vector<Guid> guids;
    if (!multi && !single) return guids;
    const std::string text = NarrowUtf16(data);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.size(), text.find('\0', start));
        if (end == start) break;  // the empty string ends a REG_MULTI_SZ
        if (auto guid = Guid::Parse(std::string_view(text).substr(start, end - start)))
            guids.push_back(*guid);
        if (single) break;
        start = end + 1;
    }
    return guids;
}

// ---- BOS -------------------------------------------------------------------------------

std::optional<MsOs20SetInfo> MsOs20InfoOfCapability(Bytes capability) {
    if (capability.size() < kPlatformCapabilityHeaderLength ||
        capability[2] != kCapabilityTypePlatform ||
        !std::ranges::equal(capability.subspan(4, kMsOs20PlatformUuid.size()), kMsOs20PlatformUuid))
        return std::nullopt;
    const Bytes sets = capability.subspan(kPlatformCapabilityHeaderLength);
    if (sets.empty() || sets.size() % kMsOs20SetInfoLength != 0) return std::nullopt;
    std::optional<MsOs20SetInfo> best;
    std::uint32_t bestVersion = 0;
    for (std::size_t at = 0; at < sets.size(); at += kMsOs20SetInfoLength) {
        const std::uint32_t version = Le32(sets, at);
        const MsOs20SetInfo info{sets[at + 6], Le16(sets, at + 4)};
        if (info.totalLength < kMsOs20SetHeaderLength) continue;
        if (!best || version > bestVersion) {
            best = info;
            bestVersion = version;
        }
    }
    return best;
}

}  // namespace

std::optional<MsOs20SetInfo> FindMsOs20SetInfo(Bytes bos) {
    if (bos.size() < kBosHeaderLength || bos[0] != kBosHeaderLength || bos[1] != kDescriptorTypeBos)
        return std::nullopt;
    const std::size_t total = Le16(bos, 2);
    if (total < kBosHeaderLength || total > bos.size()) return std::nullopt;
    const Bytes body = bos.subspan(kBosHeaderLength, total - kBosHeaderLength);
    std::optional<MsOs20SetInfo> found;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t length = body[at];
        if (length < kCapabilityHeaderLength || length > body.size() - at ||
            body[at + 1] != kDescriptorTypeDeviceCapability)
            return std::nullopt;
        if (!found) found = MsOs20InfoOfCapability(body.subspan(at, length));
        at += length;
    }
    return found;
}

// ---- MS OS 2.0 descriptor set ------------------------------------------------------------
namespace {

enum class Scope { kSet, kConfiguration, kFunction };

struct SetWalk {
    std::uint8_t configurationIndex;
    std::vector<MsOs20InterfaceClass>& found;
};

bool WalkDescriptors(SetWalk& walk, Bytes body, Scope scope, bool active,
                     std::optional<std::uint8_t> function);

bool TakeRegistryProperty(SetWalk& walk, Bytes property, bool active,
                          std::optional<std::uint8_t> function) {
    if (property.size() < kMsOs20RegPropertyFixedLength) return false;
    const std::uint16_t type = Le16(property, 4);
    const std::size_t nameLength = Le16(property, 6);
    if (nameLength % 2 != 0 || 8 + nameLength + 2 > property.size()) return false;
    const std::size_t dataLength = Le16(property, 8 + nameLength);
    if (dataLength % 2 != 0 ||
        kMsOs20RegPropertyFixedLength + nameLength + dataLength != property.size())
        return false;
    if (!active) return true;
    for (const Guid& guid : GuidsOfProperty(type, property.subspan(8, nameLength),
                                            property.subspan(10 + nameLength, dataLength)))
        walk.found.push_back({function, guid});
    return true;
}

bool TakeSubset(SetWalk& walk, Bytes rest, std::uint16_t type, Scope scope, bool active,
                std::size_t& consumed) {
    const bool isConfiguration = type == kMsOs20SubsetHeaderConfiguration;
    const Scope allowedIn = isConfiguration ? Scope::kSet : Scope::kConfiguration;
    if (scope != allowedIn || Le16(rest, 0) != kMsOs20SubsetHeaderLength ||
        rest.size() < kMsOs20SubsetHeaderLength)
        return false;
    consumed = Le16(rest, 6);
    if (consumed < kMsOs20SubsetHeaderLength || consumed > rest.size()) return false;
    const Bytes body =
        rest.subspan(kMsOs20SubsetHeaderLength, consumed - kMsOs20SubsetHeaderLength);
    if (isConfiguration)
        return WalkDescriptors(walk, body, Scope::kConfiguration,
                               rest[4] == walk.configurationIndex, std::nullopt);
    return WalkDescriptors(walk, body, Scope::kFunction, active, rest[4]);
}

bool WalkDescriptors(SetWalk& walk, Bytes body, Scope scope, bool active,
                     std::optional<std::uint8_t> function) {
    for (std::size_t at = 0; at < body.size();) {
        const Bytes rest = body.subspan(at);
        if (rest.size() < kMsOs20DescriptorHeaderLength) return false;
        std::size_t length = Le16(rest, 0);
        const std::uint16_t type = Le16(rest, 2);
        if (length < kMsOs20DescriptorHeaderLength || length > rest.size()) return false;
        bool ok = true;
        if (type == kMsOs20SubsetHeaderConfiguration || type == kMsOs20SubsetHeaderFunction)
            ok = TakeSubset(walk, rest, type, scope, active, length);
        else if (type == kMsOs20FeatureRegProperty)
            ok = TakeRegistryProperty(walk, rest.first(length), active, function);
        else if (type == kMsOs20SetHeader)
            ok = false;
        if (!ok) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::vector<MsOs20InterfaceClass> ParseMsOs20DescriptorSet(Bytes set,
                                                           std::uint8_t configurationIndex) {
    if (set.size() < kMsOs20SetHeaderLength || Le16(set, 0) != kMsOs20SetHeaderLength ||
        Le16(set, 2) != kMsOs20SetHeader)
        return {};
    const std::size_t total = Le16(set, 8);
    if (total < kMsOs20SetHeaderLength || total > set.size()) return {};
    std::vector<MsOs20InterfaceClass> found;
    SetWalk walk{configurationIndex, found};
    const Bytes body = set.subspan(kMsOs20SetHeaderLength, total - kMsOs20SetHeaderLength);
    if (!WalkDescriptors(walk, body, Scope::kSet, true, std::nullopt)) return {};
    return found;
}

// ---- MS OS 1.0 ---------------------------------------------------------------------------

std::optional<std::uint8_t> ParseMsOsStringDescriptor(Bytes descriptor) {
    if (descriptor.size() < kMsOsStringLength || descriptor[0] != kMsOsStringLength ||
        descriptor[1] != kDescriptorTypeString)
        return std::nullopt;
    for (std::size_t i = 0; i < kMsOsStringSignature.size(); ++i) {
        if (Le16(descriptor, 2 + 2 * i) != kMsOsStringSignature[i]) return std::nullopt;
    }
    return descriptor[16];
}

std::optional<std::uint32_t> ParseExtendedPropertiesLength(Bytes header) {
    if (header.size() < kExtendedPropertiesHeaderLength ||
        Le16(header, 4) != kExtendedPropertiesVersion ||
        Le16(header, 6) != kExtendedPropertiesIndex)
        return std::nullopt;
    const std::uint32_t length = Le32(header, 0);
    if (length < kExtendedPropertiesHeaderLength) return std::nullopt;
    return length;
}

namespace {

// One custom property section; false when its lengths do not add up.
bool TakePropertySection(Bytes section, std::vector<Guid>& guids) {
    if (section.size() < kExtendedPropertySectionFixedLength) return false;
    const std::uint32_t type = Le32(section, 4);
    const std::size_t nameLength = Le16(section, 8);
    if (nameLength % 2 != 0 || 10 + nameLength + 4 > section.size()) return false;
    const std::size_t dataLength = Le32(section, 10 + nameLength);
    if (dataLength % 2 != 0 ||
        dataLength != section.size() - kExtendedPropertySectionFixedLength - nameLength)
        return false;
    for (const Guid& guid : GuidsOfProperty(type, section.subspan(10, nameLength),
                                            section.subspan(14 + nameLength, dataLength)))
        guids.push_back(guid);
    return true;
}

}  // namespace

std::vector<Guid> ParseExtendedProperties(Bytes descriptor) {
    const auto length = ParseExtendedPropertiesLength(descriptor);
    if (!length || *length > descriptor.size()) return {};
    const Bytes body = descriptor.subspan(kExtendedPropertiesHeaderLength,
                                          *length - kExtendedPropertiesHeaderLength);
    const std::size_t count = Le16(descriptor, 8);
    std::vector<Guid> guids;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (body.size() - at < 4) return {};
        const std::size_t size = Le32(body, at);
        if (size > body.size() - at || !TakePropertySection(body.subspan(at, size), guids))
            return {};
        at += size;
    }
    if (at != body.size()) return {};
    return guids;
}

}  // namespace tavelin::usb::libusb
