// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/ms_os_descriptors.h"

#include <gtest/gtest.h>

#include "usb/interface_classes.h"
#include "usb/libusb/descriptor_fixtures.h"

namespace tavelin::usb::libusb {
namespace {

using namespace fixtures;

// ---- BOS -----------------------------------------------------------------------------------

struct BosRow {
    // Used as the test name suffix, so it must be unique and made of letters and digits.
    const char* name;
    // Mostly a valid 40-byte BOS with one or two bytes changed, so that a row breaks a single
    // rule. Patched takes the offset and the new bytes: offset 2 is the total length, 5 the length
    // of the first capability and 12 that of the second.
    Bytes bos;
    // The same nullopt stands for a missing capability and for a malformed one; the parser does
    // not tell them apart.
    std::optional<MsOs20SetInfo> expected;
};

// The instantiation prefix makes this suite Rows/BosCapability, which keeps it apart from the
// plain TEST of the same name further down.
class BosCapability : public testing::TestWithParam<BosRow> {};

// Two rows add a byte and differ in who claims it. SetInfoNotMultipleOfEight raises the total to
// 41 and the capability to 29, so after its 20-byte header 9 bytes of set info remain.
// TrailingByteAfterCapabilities raises only the total, so the byte belongs to no capability.
TEST_P(BosCapability, FindsTheMsOs20SetOnlyInAWellFormedCapability) {
    EXPECT_EQ(FindMsOs20SetInfo(GetParam().bos), GetParam().expected);
}

// The set info sits at offsets 32..39: dwWindowsVersion, wTotalLength, vendor code, alt code.
INSTANTIATE_TEST_SUITE_P(
    Rows, BosCapability,
    testing::Values(
        BosRow{"MsOs20AfterOtherCapability", BosWithMsOs20(0x21, 0xB2), MsOs20SetInfo{0x21, 0xB2}},
        BosRow{"NoMsOs20Capability", BosWithoutMsOs20(), std::nullopt},
        BosRow{"OtherPlatformUuid", Patched(BosWithMsOs20(), 16, {0x00}), std::nullopt},
        BosRow{"TotalLengthPastData", Truncated(BosWithMsOs20(), 39), std::nullopt},
        BosRow{"CapabilityPastTotalLength", Patched(BosWithMsOs20(), 12, {0x1D}), std::nullopt},
        BosRow{"ZeroLengthCapability", Patched(BosWithMsOs20(), 5, {0x00}), std::nullopt},
        BosRow{"CapabilityOfWrongDescriptorType", Patched(BosWithMsOs20(), 13, {0x11}),
               std::nullopt},
        BosRow{"SetInfoNotMultipleOfEight",
               Patched(Patched(Cat({BosWithMsOs20(), {0x00}}), 2, {0x29}), 12, {0x1D}),
               std::nullopt},
        BosRow{"TrailingByteAfterCapabilities", Patched(Cat({BosWithMsOs20(), {0x00}}), 2, {0x29}),
               std::nullopt},
        BosRow{"SetShorterThanItsHeader", Patched(BosWithMsOs20(), 36, {0x09}), std::nullopt},
        BosRow{"NotABosDescriptor", Patched(BosWithMsOs20(), 1, {0x02}), std::nullopt},
        BosRow{"Empty", Bytes{}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BosCapability, PicksTheSetForTheNewestWindowsVersion) {
    Bytes bos = BosWithMsOs20(0x21, 0xB2);
    // A second set info for Windows 10 (0x0A000000) with vendor code 0x22 and 0x40 bytes.
    bos.insert(bos.end(), {0x00, 0x00, 0x00, 0x0A, 0x40, 0x00, 0x22, 0x00});
    // The eight added bytes must be counted in both lengths, or the descriptor is rejected or the
    // second entry is not seen: 40 + 8 = 48 = 0x30 here.
    bos[2] = 0x30;   // BOS wTotalLength
    // The capability grows from 28 to 36 = 0x24 bytes, which leaves 16 bytes of set info after its
    // 20-byte header, two entries of eight.
    bos[12] = 0x24;  // capability bLength
    // Vendor code and length must come from the same entry, since the set is later requested with
    // both.
    EXPECT_EQ(FindMsOs20SetInfo(bos), (MsOs20SetInfo{0x22, 0x40}));
}

// ---- MS OS 2.0 descriptor set --------------------------------------------------------------

struct SetRow {
    const char* name;
    // The valid set with a function is 178 = 0xB2 bytes long. The configuration subset at 10 spans
    // the remaining 168 = 0xA8 and the function subset at 18 the remaining 160 = 0xA0, so the
    // overlong rows, 0xA9 and 0xA1, reach just one byte too far.
    Bytes set;
    // Must match the index in the configuration subset. The fixture describes index 0, so asking
    // for 1 gives an empty list without the set being malformed.
    std::uint8_t configurationIndex;
    // The first member is the interface a function subset names, or nullopt for a property that
    // stands directly under the set header and so belongs to the whole device.
    std::vector<MsOs20InterfaceClass> expected;
};

class MsOs20Set : public testing::TestWithParam<SetRow> {};

TEST_P(MsOs20Set, YieldsInterfaceClassesOrNothing) {
    // One bad length anywhere gives an empty list. The property name takes 42 = 0x2A bytes and its
    // data 80 = 0x50, so the lying values 0x2C, 0x29 and 0x4E no longer add up to the property's
    // own length.
    EXPECT_EQ(ParseMsOs20DescriptorSet(GetParam().set, GetParam().configurationIndex),
              GetParam().expected);
}

// Offsets in MsOs20SetWithFunction: set header 0, configuration subset 10, function subset 18,
// compatible ID 26, registry property 46 (data type at 50, name length at 52, data length
// at 96, data at 98).
INSTANTIATE_TEST_SUITE_P(
    Rows, MsOs20Set,
    testing::Values(
        SetRow{"FunctionSubset", MsOs20SetWithFunction(), 0, {{1, AppInterfaceClass}}},
        SetRow{"OtherConfigurationIgnored", MsOs20SetWithFunction(), 1, {}},
        SetRow{"DeviceLevelRegSz", MsOs20SetDeviceLevel(), 0, {{std::nullopt, BLInterfaceClass}}},
        SetRow{"TrailingBytesPastTotalIgnored",
               Cat({MsOs20SetWithFunction(), {0xFF, 0xFF}}),
               0,
               {{1, AppInterfaceClass}}},
        SetRow{"TruncatedSet", Truncated(MsOs20SetWithFunction(), 177), 0, {}},
        SetRow{"TruncatedInHeader", Truncated(MsOs20SetWithFunction(), 9), 0, {}},
        SetRow{"ConfigurationSubsetOverlong", Patched(MsOs20SetWithFunction(), 16, {0xA9}), 0, {}},
        SetRow{"FunctionSubsetOverlong", Patched(MsOs20SetWithFunction(), 24, {0xA1}), 0, {}},
        SetRow{
            "FunctionSubsetShorterThanHeader", Patched(MsOs20SetWithFunction(), 24, {0x07}), 0, {}},
        SetRow{"ZeroLengthFeature", Patched(MsOs20SetWithFunction(), 26, {0x00}), 0, {}},
        SetRow{"PropertyNameLengthLies", Patched(MsOs20SetWithFunction(), 52, {0x2C}), 0, {}},
        SetRow{"PropertyNameLengthOdd", Patched(MsOs20SetWithFunction(), 52, {0x29}), 0, {}},
        SetRow{"PropertyDataLengthLies", Patched(MsOs20SetWithFunction(), 96, {0x4E}), 0, {}},
        SetRow{"FunctionSubsetOutsideConfiguration",
               Cat({{0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0xAA, 0x00},
                    {0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0xA0, 0x00},
                    CompatWinUsb(),
                    RegGuids()}),
               0,
               {}},
        SetRow{"WrongTypeForName",
               Patched(MsOs20SetWithFunction(), 50, {0x01}) /* REG_SZ with the plural name */,
               0,
               {}},
        SetRow{"NotAGuid", Patched(MsOs20SetWithFunction(), 100, {'X'}), 0, {}},
        SetRow{"NotASetHeader", Patched(MsOs20SetWithFunction(), 2, {0x01}), 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MsOs20Set, NamesAllGuidsOfAMultiStringAndCaseOfTheNameDoesNotMatter) {
    // Device-level "deviceinterfaceguids" with two GUIDs: 10 + 42 + 158 = 210 bytes.
    const Bytes set = Cat({{0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0xDC, 0x00},
                           {0xD2, 0x00, 0x04, 0x00, 0x07, 0x00, 0x2A, 0x00},
                           Utf16("deviceinterfaceguids"),
                           {0x9E, 0x00},
                           Utf16(kAppGuidText),
                           Utf16(kBLGuidText, 2)});
    // The lengths in the bytes above: the set is 10 + 210 = 220 = 0xDC. The two GUID texts take 39
    // and 40 UTF-16 units with their nulls, 78 + 80 = 158 = 0x9E bytes, the second null of the
    // last one ending the list. Both classes come without an interface number and in the order of
    // the list.
    EXPECT_EQ(ParseMsOs20DescriptorSet(set, 0),
              (std::vector<MsOs20InterfaceClass>{{std::nullopt, AppInterfaceClass},
                                                 {std::nullopt, BLInterfaceClass}}));
}

// ---- MS OS 1.0 -----------------------------------------------------------------------------

TEST(MsOsString, GivesTheVendorCodeOfAnMsft100Descriptor) {
    // The descriptor is 18 = 0x12 bytes: length, type, seven UTF-16 characters, then the vendor
    // code and one more byte. Each case below spoils one of these parts.
    EXPECT_EQ(ParseMsOsStringDescriptor(MsOsString(0x20)), 0x20);
    EXPECT_EQ(ParseMsOsStringDescriptor(Patched(MsOsString(), 2, {'N'})), std::nullopt);
    EXPECT_EQ(ParseMsOsStringDescriptor(Patched(MsOsString(), 0, {0x10})), std::nullopt);
    EXPECT_EQ(ParseMsOsStringDescriptor(Patched(MsOsString(), 1, {0x02})), std::nullopt);
    // Only the byte after the vendor code is missing, yet the descriptor is refused because it is
    // shorter than its stated length.
    EXPECT_EQ(ParseMsOsStringDescriptor(Truncated(MsOsString(), 17)), std::nullopt);
    // Length and type are right here and only the signature differs, so its digits must be
    // compared too.
    EXPECT_EQ(ParseMsOsStringDescriptor(Cat({{0x12, 0x03}, Utf16("MSFT200", 0), {0x20, 0}})),
              std::nullopt);
}

struct ExtendedRow {
    const char* name;
    // The fixture with two properties is 10 + 34 + 136 = 180 = 0xB4 bytes. OddDataLengthThatAddsUp
    // raises total, section and data length by one together, so every sum fits and only the odd
    // size of UTF-16 data gives it away. DataLengthHuge uses 0xFFFFFFFF, which would wrap around
    // in a 32-bit sum.
    Bytes descriptor;
    // Holds bare classes with no interface number, because the interface is already chosen by the
    // request that reads the descriptor.
    std::vector<Guid> expected;
};

class ExtendedProperties : public testing::TestWithParam<ExtendedRow> {};

// The section count must agree with the bytes: a count of three for two sections and a count of
// one for two both give nothing. Bytes past the stated total are ignored, since a device may pad
// its answer.
TEST_P(ExtendedProperties, YieldsInterfaceClassesOrNothing) {
    EXPECT_EQ(ParseExtendedProperties(GetParam().descriptor), GetParam().expected);
}

// Offsets in ExtendedPropertiesLabelAndGuids: header 0 (wCount at 8), "Label" section 10,
// GUIDs section 44 (its name length at 52, data length at 96, data at 100).
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtendedProperties,
    testing::Values(
        ExtendedRow{
            "SeveralPropertiesMultiSz", ExtendedPropertiesLabelAndGuids(), {AppInterfaceClass}},
        ExtendedRow{"SingleRegSz", ExtendedPropertiesGuid(), {BLInterfaceClass}},
        ExtendedRow{"PaddedPastDwLength",
                    Cat({ExtendedPropertiesGuid(), Bytes(32, 0xAA)}),
                    {BLInterfaceClass}},
        ExtendedRow{"Truncated", Truncated(ExtendedPropertiesLabelAndGuids(), 179), {}},
        ExtendedRow{"HeaderOnly", Truncated(ExtendedPropertiesLabelAndGuids(), 10), {}},
        ExtendedRow{"CountTooHigh", Patched(ExtendedPropertiesLabelAndGuids(), 8, {0x03}), {}},
        ExtendedRow{"CountTooLow",
                    Cat({{0xB4, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x01, 0x00},
                         SectionGuids(),
                         SectionLabel()}),
                    {}},
        ExtendedRow{
            "OddDataLengthThatAddsUp",
            Patched(Patched(Patched(Cat({ExtendedPropertiesLabelAndGuids(), {0x00}}), 0, {0xB5}),
                            44, {0x89}),
                    96, {0x51}),
            {}},
        ExtendedRow{"SectionOverlong", Patched(ExtendedPropertiesLabelAndGuids(), 44, {0x89}), {}},
        ExtendedRow{
            "ZeroLengthSection", Patched(ExtendedPropertiesLabelAndGuids(), 10, {0x00}), {}},
        ExtendedRow{"NameLengthLies", Patched(ExtendedPropertiesLabelAndGuids(), 52, {0x28}), {}},
        ExtendedRow{"DataLengthHuge",
                    Patched(ExtendedPropertiesLabelAndGuids(), 96, {0xFF, 0xFF, 0xFF, 0xFF}),
                    {}},
        ExtendedRow{
            "MisalignedDataLength", Patched(ExtendedPropertiesLabelAndGuids(), 96, {0x4F}), {}},
        ExtendedRow{"WrongVersion", Patched(ExtendedPropertiesGuid(), 5, {0x02}), {}},
        ExtendedRow{"WrongIndex", Patched(ExtendedPropertiesGuid(), 6, {0x04}), {}},
        ExtendedRow{"DwLengthBelowHeader", Patched(ExtendedPropertiesGuid(), 0, {0x09}), {}},
        ExtendedRow{"ExpandSzIsNotAccepted", Patched(ExtendedPropertiesGuid(), 14, {0x02}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtendedProperties, HeaderGivesTheLengthToRequest) {
    EXPECT_EQ(ParseExtendedPropertiesLength(ExtendedPropertiesLabelAndGuids()), 180u);
    // Ten bytes, the header alone, are enough to learn the full length of 142, so the rest can
    // then be requested exactly.
    EXPECT_EQ(ParseExtendedPropertiesLength(Truncated(ExtendedPropertiesGuid(), 10)), 142u);
    // Nine bytes do contain the length field, but an incomplete header is refused as a whole.
    EXPECT_EQ(ParseExtendedPropertiesLength(Truncated(ExtendedPropertiesGuid(), 9)), std::nullopt);
}

}  // namespace
}  // namespace tavelin::usb::libusb
