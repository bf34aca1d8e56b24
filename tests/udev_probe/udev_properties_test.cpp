// SPDX-License-Identifier: Apache-2.0
#include "udev_probe/udev_properties.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "usb/libusb/descriptor_fixtures.h"
#include "usb/libusb/fake_device.h"

namespace tavelin::udev_probe {
namespace {

using namespace usb::libusb::fixtures;

// Request type, request, value and index of the setup packet. The value 0x03EE asks for a string
// descriptor (type 3) with index 0xEE.
constexpr FakeDevice::Key kMsOsString{0x80, 0x06, 0x03EE, 0};
constexpr FakeDevice::Key kBos{0x80, 0x06, 0x0F00, 0};
constexpr const char* kNone = "TAVELIN_CONTROLLER_MODE=none\n";
constexpr std::string_view kOtherGuidText = "{0F2B8E71-4C3A-4D5E-9A61-2B7C3D4E5F60}";

// One device and what the probe must make of it. The request count matters as much as the printed
// line: it shows where the probe stopped asking.
struct Row {
    const char* name;
    std::vector<std::pair<FakeDevice::Key, Bytes>> answers;
    std::uint16_t bcdUsb = 0x0200;
    std::vector<std::uint8_t> vendorInterfaces = {0};
    std::string printed;
    std::size_t requests;
};

// The header's total of 0x8E = 142 bytes is fixed as 10 + 132, so `guid` must have the usual 38
// characters, braces included.
Bytes ExtendedPropertiesNaming(std::string_view guid) {
    return Cat({{0x8E, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x01, 0x00}, SectionGuid(guid)});
}

const std::vector<Row>& Rows() {
    // The counts follow from one string request, then for each interface the C1 form before the C0
    // form, with two reads where the properties answer in full and one where nothing answers. The
    // bootloader on interface 3 thus takes 1 + 2 (interface 1, both silent) + 1 (C1 silent) + 2 =
    // 6. A complete answer with another GUID ends the search at 3, while the cut one, 100 bytes of
    // a stated 180, still lets the C0 form be tried, which makes 4.
    static const std::vector<Row> rows = {
        {"ApplicationModeAnsweredPerInterface",
         {{kMsOsString, MsOsString(0x20)}, {{0xC1, 0x20, 0, 5}, ExtendedPropertiesLabelAndGuids()}},
         0x0200,
         {0},
         "TAVELIN_CONTROLLER_MODE=application\n",
         3},
        {"BootloaderModeAnsweredByTheDevice",
         {{kMsOsString, MsOsString(0x20)}, {{0xC0, 0x20, 0, 5}, ExtendedPropertiesGuid()}},
         0x0200,
         {0},
         "TAVELIN_CONTROLLER_MODE=bootloader\n",
         4},
        {"SecondVendorInterfaceNamesTheClass",
         {{kMsOsString, MsOsString(0x20)}, {{0xC0, 0x20, 3, 5}, ExtendedPropertiesGuid()}},
         0x0200,
         {1, 3},
         "TAVELIN_CONTROLLER_MODE=bootloader\n",
         6},
        {"AnotherInterfaceClass",
         {{kMsOsString, MsOsString(0x20)},
          {{0xC1, 0x20, 0, 5}, ExtendedPropertiesNaming(kOtherGuidText)}},
         0x0200,
         {0},
         kNone,
         3},
        {"NoMsOsString", {}, 0x0200, {0}, kNone, 1},
        {"NotMsft100",
         {{kMsOsString, Cat({{0x12, 0x03}, Utf16("MSFT200", 0), {0x20, 0}})},
          {{0xC1, 0x20, 0, 5}, ExtendedPropertiesLabelAndGuids()}},
         0x0200,
         {0},
         kNone,
         1},
        // The properties answer only to a vendor code the string does not name.
        {"WrongVendorCode",
         {{kMsOsString, MsOsString(0x20)}, {{0xC1, 0x21, 0, 5}, ExtendedPropertiesGuid()}},
         0x0200,
         {0},
         kNone,
         3},
        {"CutExtendedProperties",
         {{kMsOsString, MsOsString(0x20)},
          {{0xC1, 0x20, 0, 5}, Truncated(ExtendedPropertiesLabelAndGuids(), 100)}},
         0x0200,
         {0},
         kNone,
         4},
        // MS OS 2.0 lives in the BOS, which the probe does not ask for.
        {"MsOs20Only",
         {{kBos, BosWithMsOs20(0x21, 0xB2)}, {{0xC0, 0x21, 0, 7}, MsOs20SetWithFunction()}},
         0x0210,
         {0},
         kNone,
         1},
        {"NoVendorSpecificInterface",
         {{kMsOsString, MsOsString(0x20)}, {{0xC1, 0x20, 0, 5}, ExtendedPropertiesGuid()}},
         0x0200,
         {},
         kNone,
         0},
    };
    return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row;
// without it a failure would print the row's raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class UdevPropertiesTest : public testing::TestWithParam<Row> {};

TEST_P(UdevPropertiesTest, TagsOnlyControllersAndSendsOnlyMsOs10Requests) {
    const Row& row = GetParam();
    FakeDevice device;
    for (const auto& [key, bytes] : row.answers) device.Answer(key, bytes);
    usb::libusb::DeviceLayout layout;
    layout.bcdUsb = row.bcdUsb;
    layout.vendorInterfaces = row.vendorInterfaces;
    EXPECT_EQ(UdevProperties(device, layout), row.printed);
    const auto requests = device.Requests();
    // Does not stop the test on a mismatch, so the loop below still shows which requests were
    // sent. With no vendor interface the list is empty and the loop checks nothing.
    EXPECT_EQ(requests.size(), row.requests);
    // Nothing but string 0xEE and the extended properties with the vendor code it named.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i]);
        if (i == 0) {
            // The last field is the length asked for: 0x12 = 18 bytes, the whole string
            // descriptor.
            EXPECT_EQ(requests[i], "80 06 03EE 0000 0012");
        } else {
            EXPECT_TRUE(requests[i].starts_with("C1 20 ") || requests[i].starts_with("C0 20 "));
            // In "C0 20 0003 0005 ..." the index field starts at character 11, after the value
            // field that carries the interface number; index 5 selects the extended properties.
            EXPECT_EQ(requests[i].substr(11, 4), "0005");
        }
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Answers, UdevPropertiesTest, testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin::udev_probe
