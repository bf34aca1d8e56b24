#include "ffs_descriptors.h"

#include <string>

namespace tavelin::e2e {
namespace {

constexpr std::uint8_t kInterfaceDescriptorLength = 9;
constexpr std::uint8_t kDescriptorTypeInterface = 4;
constexpr std::uint8_t kVendorSpecificClass = 0xFF;
constexpr std::uint32_t kOsDescHeaderLength = 11;  // interface, dwLength, bcdVersion, wIndex, count
constexpr std::uint32_t kExtCompatLength = 24;
constexpr std::uint32_t kExtPropFixedLength = 14;
// FunctionFS accepts only this version in its OS descriptor headers.
constexpr std::uint16_t kFfsOsDescVersion = 1;

class Writer {
  public:
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    void Le16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void Le32(std::uint32_t v) {
        Le16(static_cast<std::uint16_t>(v));
        Le16(static_cast<std::uint16_t>(v >> 16));
    }
    void Text(std::string_view text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(i < text.size() ? text[i] : 0);
    }
    void PatchLe32(std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    [[nodiscard]] std::size_t Size() const { return m_bytes.size(); }
    [[nodiscard]] std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

  private:
    std::vector<std::uint8_t> m_bytes;
};

void InterfaceDescriptor(Writer& w) {
    w.U8(kInterfaceDescriptorLength);
    w.U8(kDescriptorTypeInterface);
    w.U8(0);  // bInterfaceNumber: FunctionFS renumbers it within the configuration
    w.U8(0);  // bAlternateSetting
    w.U8(0);  // bNumEndpoints
    w.U8(kVendorSpecificClass);
    w.U8(0);  // bInterfaceSubClass
    w.U8(0);  // bInterfaceProtocol
    w.U8(0);  // iInterface
}

void OsDescHeader(Writer& w, std::uint32_t bodyLength, std::uint16_t index, std::uint16_t count) {
    w.U8(0);  // interface, function-local
    w.Le32(kOsDescHeaderLength + bodyLength);
    w.Le16(kFfsOsDescVersion);
    w.Le16(index);
    w.Le16(count);  // bCount + Reserved for compat IDs, wCount for properties
}

void ExtendedCompatId(Writer& w) {
    OsDescHeader(w, kExtCompatLength, kOsDescExtCompat, 1);
    w.U8(0);  // bFirstInterfaceNumber
    w.U8(1);  // Reserved1: 1, as Microsoft's specification asks
    w.Text("WINUSB", 8);
    w.Text("", 8);  // SubCompatibleID
    w.Text("", 6);  // Reserved2
}

void ExtendedProperty(Writer& w, std::string_view guid) {
    const std::string name = "DeviceInterfaceGUIDs";
    const std::uint32_t nameLength = static_cast<std::uint32_t>(name.size() + 1);
    const std::uint32_t dataLength = static_cast<std::uint32_t>(guid.size() + 2);  // multi-sz
    const std::uint32_t size = kExtPropFixedLength + nameLength + dataLength;
    OsDescHeader(w, size, kOsDescExtProp, 1);
    w.Le32(size);
    w.Le32(kRegMultiSz);
    w.Le16(static_cast<std::uint16_t>(nameLength));
    w.Text(name, nameLength);
    w.Le32(dataLength);
    w.Text(guid, dataLength);
}

}  // namespace

std::vector<std::uint8_t> BuildDescriptorBlob(std::string_view interfaceGuid) {
    Writer w;
    w.Le32(kFfsDescriptorsMagicV2);
    w.Le32(0);  // total length, patched below
    w.Le32(kFfsHasFsDesc | kFfsHasHsDesc | kFfsHasMsOsDesc | kFfsAllCtrlRecip);
    w.Le32(1);  // full-speed descriptor count
    w.Le32(1);  // high-speed descriptor count
    w.Le32(2);  // OS descriptor count
    InterfaceDescriptor(w);
    InterfaceDescriptor(w);
    ExtendedCompatId(w);
    ExtendedProperty(w, interfaceGuid);
    w.PatchLe32(4, static_cast<std::uint32_t>(w.Size()));
    return w.Take();
}

std::vector<std::uint8_t> BuildStringsBlob() {
    Writer w;
    w.Le32(kFfsStringsMagic);
    w.Le32(16);  // length
    w.Le32(0);   // str_count
    w.Le32(0);   // lang_count
    return w.Take();
}

}  // namespace tavelin::e2e
