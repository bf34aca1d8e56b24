// SPDX-License-Identifier: Apache-2.0
#include "ffs_descriptors.h"

namespace tavelin::e2e {
namespace {

constexpr std::uint8_t kInterfaceDescriptorLength = 9;
constexpr std::uint8_t kDescriptorTypeInterface = 4;
constexpr std::uint8_t kVendorSpecificClass = 0xFF;
constexpr std::uint32_t kDescriptorsHeadLength = 12 + 2 * 4;  // head and two counts
constexpr std::uint32_t kStringsHeadLength = 16;

void U8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}
void Le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(out, static_cast<std::uint8_t>(v >> (8 * i)));
}

void InterfaceDescriptor(std::vector<std::uint8_t>& out) {
    U8(out, kInterfaceDescriptorLength);
    U8(out, kDescriptorTypeInterface);
    U8(out, 0);  // bInterfaceNumber: FunctionFS renumbers it within the configuration
    U8(out, 0);  // bAlternateSetting
    U8(out, 0);  // bNumEndpoints
    U8(out, kVendorSpecificClass);
    U8(out, 0);  // bInterfaceSubClass
    U8(out, 0);  // bInterfaceProtocol
    U8(out, 0);  // iInterface
}

}  // namespace

std::vector<std::uint8_t> BuildDescriptorBlob() {
    std::vector<std::uint8_t> out;
    Le32(out, kFfsDescriptorsMagicV2);
    Le32(out, kDescriptorsHeadLength + 2 * kInterfaceDescriptorLength);
    Le32(out, kFfsHasFsDesc | kFfsHasHsDesc | kFfsAllCtrlRecip);
    Le32(out, 1);  // full-speed descriptor count
    Le32(out, 1);  // high-speed descriptor count
    InterfaceDescriptor(out);
    InterfaceDescriptor(out);
    return out;
}

std::vector<std::uint8_t> BuildStringsBlob() {
    std::vector<std::uint8_t> out;
    Le32(out, kFfsStringsMagic);
    Le32(out, kStringsHeadLength);
    Le32(out, 0);  // str_count
    Le32(out, 0);  // lang_count
    return out;
}

}  // namespace tavelin::e2e
