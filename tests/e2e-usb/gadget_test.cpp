// Unit tests of the e2e gadget's pieces that run without a kernel: the FunctionFS descriptor
// blob (which the kernel rejects whole when one field is off) and the bridge from ep0
// requests to the simulated controller.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "gadget/control_bridge.h"
#include "gadget/ffs_descriptors.h"
#include "sim/scenario.h"
#include "sim/sim_controller.h"
#include "usb/interface_classes.h"

namespace tavelin::e2e {
namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
           (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::string Text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Layout of the blob: 12-byte head, three counts, two 9-byte interface descriptors, then the
// two OS descriptors, each an 11-byte FunctionFS header and its body.
constexpr std::size_t kFirstInterface = 24;
constexpr std::size_t kCompatHeader = kFirstInterface + 18;
constexpr std::size_t kCompatBody = kCompatHeader + 11;
constexpr std::size_t kPropHeader = kCompatBody + 24;
constexpr std::size_t kPropBody = kPropHeader + 11;

const std::string kAppGuid = usb::AppInterfaceClass.ToString();

TEST(FfsDescriptorBlob, HeadCarriesMagicLengthFlagsAndCounts) {
    const auto blob = BuildDescriptorBlob(kAppGuid);
    EXPECT_EQ(Le32(blob, 0), kFfsDescriptorsMagicV2);
    EXPECT_EQ(Le32(blob, 4), blob.size());
    EXPECT_EQ(Le32(blob, 8), kFfsHasFsDesc | kFfsHasHsDesc | kFfsHasMsOsDesc | kFfsAllCtrlRecip);
    EXPECT_EQ(Le32(blob, 12), 1u);  // full speed
    EXPECT_EQ(Le32(blob, 16), 1u);  // high speed
    EXPECT_EQ(Le32(blob, 20), 2u);  // OS descriptors
}

TEST(FfsDescriptorBlob, BothSpeedsHaveOneVendorInterfaceWithoutEndpoints) {
    const auto blob = BuildDescriptorBlob(kAppGuid);
    for (std::size_t at : {kFirstInterface, kFirstInterface + 9}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(blob.at(at), 9);      // bLength
        EXPECT_EQ(blob.at(at + 1), 4);  // INTERFACE
        EXPECT_EQ(blob.at(at + 2), 0);  // bInterfaceNumber
        EXPECT_EQ(blob.at(at + 4), 0);  // bNumEndpoints
        EXPECT_EQ(blob.at(at + 5), 0xFF);
    }
}

TEST(FfsDescriptorBlob, CompatIdNamesWinUsbWithTheVersionFunctionFsAccepts) {
    const auto blob = BuildDescriptorBlob(kAppGuid);
    EXPECT_EQ(Le32(blob, kCompatHeader + 1), 11u + 24u);  // dwLength
    EXPECT_EQ(Le16(blob, kCompatHeader + 5), 1);          // bcdVersion
    EXPECT_EQ(Le16(blob, kCompatHeader + 7), kOsDescExtCompat);
    EXPECT_EQ(blob.at(kCompatHeader + 9), 1);  // bCount
    EXPECT_EQ(blob.at(kCompatBody), 0);        // bFirstInterfaceNumber
    EXPECT_EQ(blob.at(kCompatBody + 1), 1);    // Reserved1
    EXPECT_EQ(Text(blob, kCompatBody + 2, 8), std::string("WINUSB\0\0", 8));
    EXPECT_EQ(Text(blob, kCompatBody + 10, 14), std::string(14, '\0'));
}

TEST(FfsDescriptorBlob, ExtendedPropertyIsAMultiStringOfTheGuid) {
    const auto blob = BuildDescriptorBlob(kAppGuid);
    const std::string name("DeviceInterfaceGUIDs\0", 21);
    const std::string value = kAppGuid + std::string(2, '\0');
    const std::uint32_t size = 14 + static_cast<std::uint32_t>(name.size() + value.size());
    EXPECT_EQ(Le32(blob, kPropHeader + 1), 11 + size);
    EXPECT_EQ(Le16(blob, kPropHeader + 5), 1);
    EXPECT_EQ(Le16(blob, kPropHeader + 7), kOsDescExtProp);
    EXPECT_EQ(Le16(blob, kPropHeader + 9), 1);  // wCount
    EXPECT_EQ(Le32(blob, kPropBody), size);     // dwSize
    EXPECT_EQ(Le32(blob, kPropBody + 4), kRegMultiSz);
    EXPECT_EQ(Le16(blob, kPropBody + 8), name.size());
    EXPECT_EQ(Text(blob, kPropBody + 10, name.size()), name);
    const std::size_t dataLength = kPropBody + 10 + name.size();
    EXPECT_EQ(Le32(blob, dataLength), value.size());
    EXPECT_EQ(Text(blob, dataLength + 4, value.size()), value);
    EXPECT_EQ(dataLength + 4 + value.size(), blob.size());  // nothing after it
}

TEST(FfsDescriptorBlob, EachModeNamesItsOwnInterfaceClass) {
    const auto app = BuildDescriptorBlob(kAppGuid);
    const auto bl = BuildDescriptorBlob(usb::BLInterfaceClass.ToString());
    const std::size_t guidAt = kPropBody + 10 + 21 + 4;
    EXPECT_EQ(Text(app, guidAt, 38), "{6987B675-8CBC-4BD3-A557-C627CEA223DC}");
    EXPECT_EQ(Text(bl, guidAt, 38), "{8B0F5A33-31D5-4532-B75B-79D41C7C3283}");
}

TEST(FfsStringsBlob, DeclaresNoStrings) {
    const auto blob = BuildStringsBlob();
    ASSERT_EQ(blob.size(), 16u);
    EXPECT_EQ(Le32(blob, 0), kFfsStringsMagic);
    EXPECT_EQ(Le32(blob, 4), 16u);
    EXPECT_EQ(Le32(blob, 8), 0u);
    EXPECT_EQ(Le32(blob, 12), 0u);
}

usb::SetupPacket Read(std::uint16_t address, std::uint16_t length) {
    return {0xC0, 0x81, 0, address, length};
}
usb::SetupPacket Write(std::uint16_t address, std::uint16_t length) {
    return {0x40, 0x80, 0, address, length};
}

class ControlBridgeTest : public ::testing::Test {
  protected:
    ControlBridgeTest()
        : m_scenario(sim::BuiltinScenario()),
          m_controller(m_scenario.devices.front(), m_scenario.timing, m_clock),
          m_bridge(m_controller) {}

    Ep0Reply WriteByte(std::uint16_t address, std::uint8_t value) {
        const std::uint8_t data[] = {value};
        return m_bridge.AnswerOut(Write(address, 1), data);
    }

    sim::Scenario m_scenario;
    VirtualClock m_clock;
    sim::SimController m_controller;
    ControlBridge m_bridge;
};

TEST_F(ControlBridgeTest, IdentityReadReturnsTheControllersBlock) {
    const Ep0Reply reply = m_bridge.AnswerIn(Read(0xB500, 5));
    ASSERT_EQ(reply.kind, Ep0Reply::Kind::Data);
    EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{0xE0, 0x01, 0x02, 0xC2, 0x12}));
}

TEST_F(ControlBridgeTest, UnknownRequestIsStalled) {
    EXPECT_EQ(m_bridge.AnswerIn({0xC0, 0x33, 0, 0xB500, 5}).kind, Ep0Reply::Kind::Stall);
}

TEST_F(ControlBridgeTest, AcceptedWriteIsAcked) {
    EXPECT_EQ(WriteByte(0x0444, 0x00).kind, Ep0Reply::Kind::Ack);
    EXPECT_EQ(m_bridge.NextBusAction().kind, BusAction::Kind::None);
}

TEST_F(ControlBridgeTest, BootloaderEntrySequenceAsksForReenumerationInBootloaderMode) {
    const Ep0Reply status = m_bridge.AnswerIn(Read(0x0606, 1));
    ASSERT_EQ(status.kind, Ep0Reply::Kind::Data);
    ASSERT_EQ(status.data.size(), 1u);
    const std::pair<std::uint16_t, std::uint8_t> sequence[] = {
        {0x0201, 0xE0}, {0x0600, 0x48}, {0x0606, static_cast<std::uint8_t>(status.data[0] | 0xE1)},
        {0x0605, 0xE0}, {0x0604, 0x00}, {0x0603, 0x0C},
        {0x0602, 0x00}, {0x0601, 0x03}};
    for (const auto& [address, value] : sequence) {
        ASSERT_EQ(WriteByte(address, value).kind, Ep0Reply::Kind::Ack) << std::hex << address;
        ASSERT_EQ(m_bridge.NextBusAction().kind, BusAction::Kind::None) << std::hex << address;
    }
    const std::uint64_t before = m_clock.PeekUs();
    ASSERT_EQ(WriteByte(0x0600, 0x03).kind, Ep0Reply::Kind::Ack);
    const BusAction action = m_bridge.NextBusAction();
    EXPECT_EQ(action.kind, BusAction::Kind::Reenumerate);
    EXPECT_EQ(action.mode, sim::ControllerMode::Bootloader);
    EXPECT_GE(action.dueUs, before + m_scenario.timing.reenumerate_ms * 1000ull);
}

TEST_F(ControlBridgeTest, RequestsWhileOffTheBusAreStalled) {
    m_controller.Unplug();
    EXPECT_EQ(m_bridge.NextBusAction().kind, BusAction::Kind::Detach);
    EXPECT_EQ(m_bridge.AnswerIn(Read(0xB500, 5)).kind, Ep0Reply::Kind::Stall);
}

}  // namespace
}  // namespace tavelin::e2e
