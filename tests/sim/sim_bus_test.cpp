// SPDX-License-Identifier: Apache-2.0
#include "sim/sim_bus.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/sim_test_util.h"
#include "support/image_builder.h"
#include "usb/interface_classes.h"
#include "usb/win_error.h"

namespace tavelin::sim {
namespace {

using testing::Application;
using testing::Bootloader;
using testing::Bytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Optional;

// A bus on a virtual clock, with helpers that go through the platform calls the transport
// makes.
struct BusRig {
    explicit BusRig(const Scenario& scenario) : bus(scenario, clock) {}

    // Takes one snapshot of the interface class and walks its indices from 0 until enumeration
    // refuses one. An entry that is listed but has no path turns into "?", so it shows up in the
    // comparison instead of silently shortening the list.
    std::vector<std::string> Paths(const usb::Guid& interfaceClass) {
        std::vector<std::string> paths;
        const usb::Handle set = bus.OpenDeviceSet(interfaceClass);
        EXPECT_NE(set, usb::kInvalidHandle);
        for (std::uint32_t i = 0; bus.EnumDeviceInterface(set, i); ++i) {
            paths.push_back(bus.GetDeviceInterfacePath(set, i).value_or("?"));
        }
        // The loop ends on any refusal, so the error code has to prove that it was the end of the
        // list and not, say, a bad handle. It is read before the set is destroyed, while the
        // refusal is still the latest call.
        EXPECT_EQ(bus.LastError(), usb::kErrorNoMoreItems);
        bus.DestroyDeviceSet(set);
        return paths;
    }
    // Runs the two steps a host needs, opening the path and then starting a connection on the
    // file. A failure in either gives kInvalidHandle and leaves LastError for the test to inspect.
    // The file handle is kept in the rig; a second Connect overwrites it without closing the first
    // one.
    usb::Handle Connect(const std::string& path) {
        file = bus.OpenPath(path);
        return file == usb::kInvalidHandle ? file : bus.InitializeConnection(file);
    }
    // The setup length is taken from the byte count, so this helper cannot produce a length
    // mismatch; tests that want one call ControlTransfer themselves.
    bool Write(usb::Handle connection, std::uint16_t address, Bytes bytes) {
        std::uint32_t moved = 0;
        return bus.ControlTransfer(
            connection, testing::WriteSetup(address, static_cast<std::uint16_t>(bytes.size())),
            bytes, moved);
    }
    // Gives nullopt when the transfer fails, with LastError left for the caller. The buffer starts
    // as 0xAA so that bytes the bus did not fill are not mistaken for zeros read from a register.
    std::optional<Bytes> Read(usb::Handle connection, std::uint16_t address, std::uint16_t length) {
        Bytes data(length, 0xAA);
        std::uint32_t moved = 0;
        if (!bus.ControlTransfer(connection, testing::ReadSetup(address, length), data, moved)) {
            return std::nullopt;
        }
        // A successful read must deliver the full length; a short one is reported here even if the
        // caller ignores the data.
        EXPECT_EQ(moved, length);
        return data;
    }
    bool WriteAll(usb::Handle connection, const std::vector<testing::RegWrite>& writes) {
        bool ok = true;
        // Write stands on the left of && on purpose: it runs even when an earlier write has
        // failed, so the whole sequence reaches the bus. With the operands swapped, the first
        // failure would suppress the rest.
        for (const auto& w : writes) ok = Write(connection, w.address, {w.value}) && ok;
        return ok;
    }

    // Must stay declared before bus: members are constructed in declaration order, and the bus
    // constructor receives the clock.
    VirtualClock clock;
    SimBus bus;
    // File handle of the latest Connect, for tests that close it or try to use it again after a
    // reset.
    usb::Handle file = usb::kInvalidHandle;
};

// The position in the vector becomes the controller's index, both in the path after "sim:" and in
// Controller(i). Everything else in the scenario keeps its default.
Scenario Devices(std::vector<DeviceConfig> devices) {
    Scenario scenario;
    scenario.devices = std::move(devices);
    return scenario;
}

// Paths read as index, mode and appearance number. The index is the position in the scenario and
// is not counted per class: the second application controller is "sim:2" because a bootloader sits
// at index 1.
TEST(SimBusEnumeration, ListsEachControllerUnderItsModesClassInScenarioOrder) {
    BusRig rig(Devices({Application(), Bootloader(), Application()}));
    EXPECT_THAT(rig.Paths(usb::AppInterfaceClass), ElementsAre("sim:0/app#1", "sim:2/app#1"));
    EXPECT_THAT(rig.Paths(usb::BLInterfaceClass), ElementsAre("sim:1/bl#1"));
    // A class that no controller belongs to still yields a valid set, just an empty one; Paths
    // checks the handle.
    EXPECT_THAT(rig.Paths(usb::Guid{}), IsEmpty());
    EXPECT_EQ(rig.bus.ControllerCount(), 3u);
}

// An open set is a snapshot. The controller added after OpenDeviceSet stays out of it, so index 1
// is already the end of the list, while a set opened later lists both.
TEST(SimBusEnumeration, AddedControllerAppearsAtTheNextSnapshotOnly) {
    BusRig rig(Devices({Application()}));
    const usb::Handle set = rig.bus.OpenDeviceSet(usb::AppInterfaceClass);
    rig.bus.AddController(Application());
    EXPECT_TRUE(rig.bus.EnumDeviceInterface(set, 0));
    EXPECT_FALSE(rig.bus.EnumDeviceInterface(set, 1));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorNoMoreItems);
    rig.bus.DestroyDeviceSet(set);
    EXPECT_THAT(rig.Paths(usb::AppInterfaceClass), ElementsAre("sim:0/app#1", "sim:1/app#1"));
}

TEST(SimBusEnumeration, UnavailableDeviceSet) {
    Scenario scenario = Devices({Application()});
    scenario.device_set_unavailable = true;
    BusRig rig(scenario);
    EXPECT_EQ(rig.bus.OpenDeviceSet(usb::AppInterfaceClass), usb::kInvalidHandle);
    // The scenario only gives the starting state; the switch can be flipped on a running bus and
    // takes effect at the next OpenDeviceSet.
    rig.bus.SetDeviceSetUnavailable(false);
    EXPECT_THAT(rig.Paths(usb::AppInterfaceClass), ElementsAre("sim:0/app#1"));
}

// Using a destroyed set reports an invalid handle, not the end of the list, so a host can tell a
// stale set from an empty one.
TEST(SimBusEnumeration, DestroyedOrUnknownSetAnswersNothing) {
    BusRig rig(Devices({Application()}));
    const usb::Handle set = rig.bus.OpenDeviceSet(usb::AppInterfaceClass);
    rig.bus.DestroyDeviceSet(set);
    EXPECT_FALSE(rig.bus.EnumDeviceInterface(set, 0));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorInvalidHandle);
    EXPECT_EQ(rig.bus.GetDeviceInterfacePath(set, 0), std::nullopt);
}

TEST(SimBusConnection, ReadsTheIdentityOfTheControllerBehindThePath) {
    // The two controllers carry different identities, so reading 0xC5, 0x31 shows that the path
    // led to index 0 and not to its neighbour.
    BusRig rig(Devices({Application({{0xE0, 0x01, 0x02, 0xC5, 0x31}}), Application()}));
    const usb::Handle connection = rig.Connect("sim:0/app#1");
    ASSERT_NE(connection, usb::kInvalidHandle);
    EXPECT_THAT(rig.Read(connection, 0xB500, 5),
                Optional(ElementsAre(0xE0, 0x01, 0x02, 0xC5, 0x31)));
    // The connection and the file are separate handles and both count as open. The connection is
    // freed first because it was started on the file.
    rig.bus.FreeConnection(connection);
    rig.bus.CloseFile(rig.file);
    EXPECT_EQ(rig.bus.OpenHandleCount(), 0u);
}

TEST(SimBusConnection, UnknownPathIsNotFound) {
    BusRig rig(Devices({Application()}));
    // Index and appearance number are right and only the mode differs. The path has to match as a
    // whole.
    EXPECT_EQ(rig.bus.OpenPath("sim:0/bl#1"), usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorFileNotFound);
}

// The two settings strike at different steps: open_fails refuses the path itself with access
// denied, while init_error lets the file open and then becomes the error of InitializeConnection.
TEST(SimBusConnection, OpenFailsAndInitErrorFromTheScenario) {
    DeviceConfig locked = Application();
    locked.open_fails = true;
    DeviceConfig noInit = Application();
    noInit.init_error = usb::kErrorNotSupported;
    BusRig rig(Devices({locked, noInit}));
    EXPECT_EQ(rig.bus.OpenPath("sim:0/app#1"), usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorAccessDenied);

    const usb::Handle file = rig.bus.OpenPath("sim:1/app#1");
    ASSERT_NE(file, usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.InitializeConnection(file), usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorNotSupported);
    rig.bus.CloseFile(file);
}

TEST(SimBusConnection, TransferOnAnUnknownHandleOrWithAMismatchedBufferFails) {
    BusRig rig(Devices({Application()}));
    // No call has handed out this handle, so the transfer fails before any controller is involved.
    EXPECT_FALSE(rig.Read(0x1234, 0xB500, 5));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorInvalidHandle);

    const usb::Handle connection = rig.Connect("sim:0/app#1");
    // The setup asks for 5 bytes but the buffer holds 4. The count starts at 99 so that the final
    // 0 proves the failing call reset it.
    Bytes data(4);
    std::uint32_t moved = 99;
    EXPECT_FALSE(rig.bus.ControlTransfer(connection, testing::ReadSetup(0xB500, 5), data, moved));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorInvalidParameter);
    EXPECT_EQ(moved, 0u);
}

TEST(SimBusConnection, StallIsAGeneralFailure) {
    BusRig rig(Devices({Application()}));
    const usb::Handle connection = rig.Connect("sim:0/app#1");
    // The identity block is five bytes long, so asking for six from 0xB500 makes the controller
    // stall.
    EXPECT_FALSE(rig.Read(connection, 0xB500, 6));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorGenFailure);
    EXPECT_TRUE(rig.Read(connection, 0xB500, 5)) << "a stall does not end the connection";
}

// ---- re-enumeration ---------------------------------------------------------------------

TEST(SimBusReenumeration, EntryMovesTheControllerToANewBootloaderPath) {
    // Follows one controller from application to bootloader, checking what an old connection, an
    // old path and a new snapshot each see before and after the restart time has passed.
    BusRig rig(Devices({Application()}));
    const usb::Handle connection = rig.Connect("sim:0/app#1");
    // The write that triggers the reset is still acknowledged, so the whole sequence succeeds; the
    // loss of the device shows only at the next transfer.
    ASSERT_TRUE(rig.WriteAll(connection, testing::EnterSequence()));

    EXPECT_FALSE(rig.Read(connection, 0x0606, 1));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorDeviceNotConnected);
    EXPECT_THAT(rig.Paths(usb::AppInterfaceClass), IsEmpty());
    EXPECT_THAT(rig.Paths(usb::BLInterfaceClass), IsEmpty()) << "still restarting";

    // This is the default restart time. The path then ends in "#2" because the number goes up with
    // each appearance on the bus.
    rig.clock.AdvanceUs(1'500'000);
    EXPECT_THAT(rig.Paths(usb::BLInterfaceClass), ElementsAre("sim:0/bl#2"));
    EXPECT_FALSE(rig.Read(connection, 0x0606, 1)) << "the old connection stays dead";
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorDeviceNotConnected);
    EXPECT_EQ(rig.bus.OpenPath("sim:0/app#1"), usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorFileNotFound);

    // The target register still holds the 0xE0 written by the entry sequence, which is how the
    // host recognises the controller it sent there.
    const usb::Handle again = rig.Connect("sim:0/bl#2");
    EXPECT_THAT(rig.Read(again, 0x0605, 1), Optional(ElementsAre(0xE0)));
}

// What the transport sees of a device set: each entry's port, in enumeration order.
std::vector<std::string> Ports(SimBus& bus, const usb::Guid& interfaceClass) {
    std::vector<std::string> ports;
    const usb::Handle set = bus.OpenDeviceSet(interfaceClass);
    for (std::uint32_t i = 0; bus.EnumDeviceInterface(set, i); ++i)
        ports.push_back(bus.GetDeviceInterfacePort(set, i));
    bus.DestroyDeviceSet(set);
    return ports;
}

TEST(SimBusPorts, EachControllerKeepsItsOwnPortAcrossARestartInTheOtherMode) {
    DeviceConfig named = Application();
    named.port = "1-2";
    BusRig rig(Devices({Application(), named, Bootloader()}));
    // Defaults fill the free ports in order, around the one the scenario named.
    EXPECT_THAT(Ports(rig.bus, usb::AppInterfaceClass), ElementsAre("1-1", "1-2"));
    EXPECT_THAT(Ports(rig.bus, usb::BLInterfaceClass), ElementsAre("1-3"));

    ASSERT_TRUE(rig.WriteAll(rig.Connect("sim:1/app#1"), testing::EnterSequence()));
    rig.clock.AdvanceUs(1'500'000);
    EXPECT_THAT(Ports(rig.bus, usb::AppInterfaceClass), ElementsAre("1-1"));
    EXPECT_THAT(Ports(rig.bus, usb::BLInterfaceClass), ElementsAre("1-2", "1-3"));
}

TEST(SimBusPorts, OwnRestartTimeOverTheScenarios) {
    DeviceConfig slow = Application();
    slow.reenumerate_ms = 9000;
    BusRig rig(Devices({slow, Application()}));
    ASSERT_TRUE(rig.WriteAll(rig.Connect("sim:0/app#1"), testing::EnterSequence()));
    ASSERT_TRUE(rig.WriteAll(rig.Connect("sim:1/app#1"), testing::EnterSequence()));
    rig.clock.AdvanceUs(1'500'000);
    EXPECT_THAT(Ports(rig.bus, usb::BLInterfaceClass), ElementsAre("1-2"));
    rig.clock.AdvanceUs(7'500'000);
    EXPECT_THAT(Ports(rig.bus, usb::BLInterfaceClass), ElementsAre("1-1", "1-2"));
}

TEST(SimBusPorts, ReplugComesBackAfterTheRestartTimeOnItsNewPortAsPowerOnGivesIt) {
    DeviceConfig config = Application();
    config.replug_port = "2-4";
    config.faults = {{FaultRule::Op::Read, 0x0606, 1, 1, FaultRule::Effect::Replug}};
    BusRig rig(Devices({config}));
    const usb::Handle connection = rig.Connect("sim:0/app#1");
    EXPECT_FALSE(rig.Read(connection, 0x0606, 1));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorDeviceNotConnected);
    EXPECT_THAT(Ports(rig.bus, usb::AppInterfaceClass), IsEmpty());
    rig.clock.AdvanceUs(1'500'000);
    EXPECT_THAT(Ports(rig.bus, usb::AppInterfaceClass), ElementsAre("2-4"));
    EXPECT_THAT(rig.Read(rig.Connect("sim:0/app#2"), 0x0605, 1), Optional(ElementsAre(0x00)))
        << "a power-on clears the target mark";
}

// Nothing runs in the background. At 150 ms of the 200 ms restart the new path is unknown; once
// the remaining 50 ms have passed, OpenPath itself brings the controller back, with no enumeration
// needed first.
TEST(SimBusReenumeration, AppliedLazilyByTheClockAtAnyPlatformCall) {
    Scenario scenario = Devices({Bootloader()});
    scenario.timing.reenumerate_ms = 200;
    BusRig rig(scenario);
    const usb::Handle connection = rig.Connect("sim:0/bl#1");
    ASSERT_TRUE(rig.WriteAll(connection, testing::ExitSequence()));
    rig.clock.AdvanceUs(150'000);
    EXPECT_EQ(rig.bus.OpenPath("sim:0/bl#2"), usb::kInvalidHandle);
    rig.clock.AdvanceUs(50'000);
    // Blank flash: the exit finds no application and the bootloader comes back.
    EXPECT_NE(rig.bus.OpenPath("sim:0/bl#2"), usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.DevicePath(0), "sim:0/bl#2");
}

// A file handle belongs to the appearance it was opened on. After 2 s the controller is back, yet
// the old file cannot start a connection and must be replaced by opening the new path.
TEST(SimBusReenumeration, FileOpenedBeforeTheResetCannotStartAConnection) {
    BusRig rig(Devices({Application()}));
    const usb::Handle connection = rig.Connect("sim:0/app#1");
    const usb::Handle oldFile = rig.file;
    ASSERT_TRUE(rig.WriteAll(connection, testing::EnterSequence()));
    rig.clock.AdvanceUs(2'000'000);
    EXPECT_EQ(rig.bus.InitializeConnection(oldFile), usb::kInvalidHandle);
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorDeviceNotConnected);
}

TEST(SimBusReenumeration, NoReappearLeavesTheBusEmpty) {
    DeviceConfig config = Application();
    config.reappear = false;
    BusRig rig(Devices({config}));
    ASSERT_TRUE(rig.WriteAll(rig.Connect("sim:0/app#1"), testing::EnterSequence()));
    // A minute is far beyond the default restart time of 1.5 s, so the empty list is not just a
    // matter of waiting longer.
    rig.clock.AdvanceUs(60'000'000);
    EXPECT_THAT(rig.Paths(usb::BLInterfaceClass), IsEmpty());
    rig.bus.Controller(0).PowerOn();
    // Power-on returns to the application because the flash still holds its identity. The number
    // is 2, since dropping off does not count as an appearance.
    EXPECT_THAT(rig.Paths(usb::AppInterfaceClass), ElementsAre("sim:0/app#2"));
}

// ---- faults through the bus ----------------------------------------------------------------

TEST(SimBusFaults, FailLostAckAndDisconnectAsTheHostSeesThem) {
    // The rules name different operations or addresses, so each transfer below meets exactly one
    // of them. The 1, 1 means from the first matching transfer, for one transfer.
    DeviceConfig config = Bootloader();
    config.faults = {{FaultRule::Op::Write, 0x0444u, 1, 1, FaultRule::Effect::Fail},
                     {FaultRule::Op::Read, 0x0605u, 1, 1, FaultRule::Effect::LostAck},
                     {FaultRule::Op::Read, 0xF0F9u, 1, 1, FaultRule::Effect::Disconnect}};
    BusRig rig(Devices({config}));
    const usb::Handle connection = rig.Connect("sim:0/bl#1");

    EXPECT_FALSE(rig.Write(connection, 0x0444, {0x00}));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorGenFailure);

    // Gives the register a value other than the 0x55 waiting in the buffer, so a byte copied
    // despite the lost acknowledgement would show.
    rig.bus.Controller(0).PokeRegister(0x0605, 0xE0);
    Bytes target{0x55};
    std::uint32_t moved = 0;
    // Called directly because the Read helper drops its buffer on failure, and the buffer is what
    // is checked here.
    EXPECT_FALSE(rig.bus.ControlTransfer(connection, testing::ReadSetup(0x0605, 1), target, moved));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorSemTimeout);
    EXPECT_THAT(target, ElementsAre(0x55)) << "a failed read leaves the host's buffer alone";

    EXPECT_FALSE(rig.Read(connection, 0xF0F9, 1));
    EXPECT_EQ(rig.bus.LastError(), usb::kErrorDeviceNotConnected);
    // The disconnect rule is used up and names another address; this read fails because the
    // controller has left the bus.
    EXPECT_FALSE(rig.Read(connection, 0x0606, 1));
    EXPECT_THAT(rig.Paths(usb::BLInterfaceClass), IsEmpty());
    rig.bus.Controller(0).PowerOn();
    EXPECT_THAT(rig.Paths(usb::BLInterfaceClass), ElementsAre("sim:0/bl#2"));
}

// ---- a whole update, by hand ------------------------------------------------------------

// Waits for either buffer as the host does and returns its index, or -1.
int ReadyBuffer(BusRig& rig, usb::Handle connection) {
    // No call to AdvanceUs is needed: the polling transfers themselves move the virtual clock, so
    // a busy buffer can become ready inside the loop. The bound keeps a buffer that never does
    // from hanging the test.
    for (int poll = 0; poll < 1000; ++poll) {
        for (int buffer = 0; buffer < 2; ++buffer) {
            // The buffers' registers lie 0x100 apart, so the status is at 0xF0F9 for buffer 0 and
            // 0xF1F9 for buffer 1.
            const auto status = rig.Read(connection, 0xF0F9 + buffer * 0x100, 1);
            // A failed transfer gives the same -1 as running out of polls, but without repeating
            // the attempt.
            if (!status) return -1;
            if (((*status)[0] & 0x02) != 0) return buffer;
        }
    }
    return -1;
}

// Sends one command per 0x80-byte page from 0x1800 to the end of the image; 0x2100 bytes make
// 0x900 / 0x80 = 18 commands. The image must end on a page boundary, because each block is copied
// at full length. An image of 0x1800 bytes or fewer sends nothing and returns true.
bool RunPass(BusRig& rig, usb::Handle connection, const Bytes& image, std::uint8_t code) {
    for (std::uint32_t address = 0x1800; address < image.size(); address += 0x80) {
        const int buffer = ReadyBuffer(rig, connection);
        if (buffer < 0) return false;
        const auto base = static_cast<std::uint16_t>(buffer * 0x100);
        const Bytes block(image.begin() + address, image.begin() + address + 0x80);
        // The data has to be in the buffer before the command that programs it. Erase and verify
        // carry no data to the controller.
        if (code == testing::kProgram && !rig.Write(connection, 0xF000 + base, block)) return false;
        if (!rig.Write(connection, 0xF0F1 + base, testing::CommandBlock(address, 0x80, code))) {
            return false;
        }
        // Erase and program move on without waiting for the result; the next round starts by
        // looking for a ready buffer.
        if (code != testing::kVerify) continue;
        if (ReadyBuffer(rig, connection) < 0 ||
            rig.Read(connection, 0xF000 + base, 0x80) != block) {
            return false;
        }
    }
    return true;
}

TEST(SimBusUpdate, ReflashByTheProtocolBringsTheNewIdentityWithoutViolations) {
    BusRig rig(Devices({Application()}));
    const Bytes newIdentity{0xE0, 0x01, 0x02, 0xC2, 0x13};
    // The fill makes neighbouring pages differ: offset 0 gives 0x03, offset 0x80 gives 0x83. A
    // block written to the page next door would therefore fail the verify pass.
    const Bytes image =
        tavelin::testing::ImageBuilder(0x2100)
            .Fill([](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); })
            .Identity(newIdentity)
            .Bytes();

    const usb::Handle app = rig.Connect("sim:0/app#1");
    ASSERT_THAT(rig.Read(app, 0x0606, 1), Optional(ElementsAre(0x06)));
    ASSERT_TRUE(rig.WriteAll(app, testing::EnterSequence()));
    rig.clock.AdvanceUs(1'500'000);
    const usb::Handle bl = rig.Connect("sim:0/bl#2");
    ASSERT_THAT(rig.Read(bl, 0x0605, 1), Optional(ElementsAre(0xE0)));
    ASSERT_TRUE(rig.Read(bl, 0x0606, 1));
    // Has to follow the switch to the bootloader, since a reset sets the write protection again.
    ASSERT_TRUE(rig.WriteAll(bl, {{0x0444, 0x00}, {0x044C, 0x00}, {0x0454, 0x00}}));
    // The erase pass covers the whole range before any programming, because programming can only
    // clear bits.
    ASSERT_TRUE(RunPass(rig, bl, image, testing::kErase));
    ASSERT_TRUE(RunPass(rig, bl, image, testing::kProgram));
    ASSERT_TRUE(RunPass(rig, bl, image, testing::kVerify));
    ASSERT_GE(ReadyBuffer(rig, bl), 0);
    ASSERT_TRUE(rig.WriteAll(bl, testing::ExitSequence()));
    rig.clock.AdvanceUs(1'500'000);

    // The third appearance: application at the start, bootloader after the entry, application
    // again after the exit.
    EXPECT_THAT(rig.Paths(usb::AppInterfaceClass), ElementsAre("sim:0/app#3"));
    EXPECT_THAT(rig.Read(rig.Connect("sim:0/app#3"), 0xB500, 5),
                Optional(ElementsAreArray(newIdentity)));
    EXPECT_THAT(rig.bus.Controller(0).Violations(), IsEmpty());
}

// Starts with a flash that is blank except for the old identity block at 0x2040 and leaves out the
// erase pass.
TEST(SimBusUpdate, ProgramWithoutEraseShowsAtVerify) {
    DeviceConfig config = Bootloader();
    config.identity = IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
    BusRig rig(Devices({config}));
    Bytes image(0x2080, 0x00);
    // The byte wanted at 0x2041 is 0x80 | 0x41 = 0xC1. The old 0x01 is still there, and 0x01 &
    // 0xC1 leaves 0x01, so verify finds a difference.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x80 | i);
    const usb::Handle bl = rig.Connect("sim:0/bl#1");
    ASSERT_TRUE(rig.WriteAll(bl, {{0x0444, 0x00}, {0x044C, 0x00}, {0x0454, 0x00}}));
    // Passes although the result is wrong: the program pass reads nothing back, so only verify can
    // tell.
    ASSERT_TRUE(RunPass(rig, bl, image, testing::kProgram));
    // Only the page holding the old identity block was not blank.
    EXPECT_FALSE(RunPass(rig, bl, image, testing::kVerify));
    EXPECT_EQ(rig.bus.Controller(0).Flash()[0x2040], 0xE0 & image[0x2040]);
}

// ---- trace and timing ---------------------------------------------------------------------

TEST(SimBusTrace, RecordsEveryTransferWithPathDataAndOutcome) {
    Scenario scenario = Devices({Application()});
    scenario.timing.transfer_us = 250;
    BusRig rig(scenario);
    const usb::Handle connection = rig.Connect("sim:0/app#1");
    // Taken after connecting, so that the difference at the end covers the three transfers alone.
    const std::uint64_t start = rig.clock.PeekUs();
    ASSERT_TRUE(rig.Read(connection, 0xB500, 5));
    ASSERT_TRUE(rig.Write(connection, 0x0444, {0x00}));
    // The stalled read is kept in the trace too, which is why three records are expected.
    ASSERT_FALSE(rig.Read(connection, 0xB500, 6));

    const auto& records = rig.bus.Trace().Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].devicePath, "sim:0/app#1");
    // The register address travels in the fourth field and the third stays zero.
    EXPECT_EQ(records[0].setup, (usb::SetupPacket{0xC0, 0x81, 0x0000, 0xB500, 5}));
    EXPECT_THAT(records[0].data, ElementsAre(0xE0, 0x01, 0x02, 0xC2, 0x12));
    EXPECT_TRUE(records[0].ok);
    EXPECT_EQ(records[0].error, 0u);
    EXPECT_GE(records[0].timeUs, start);
    EXPECT_EQ(records[0].durationUs, 250u);
    // A record's time is the start of its transfer, so the next one cannot begin before the 250 us
    // of the previous one are over.
    EXPECT_GE(records[1].timeUs, records[0].timeUs + 250);
    EXPECT_THAT(records[1].data, ElementsAre(0x00));
    EXPECT_FALSE(records[2].ok);
    EXPECT_EQ(records[2].error, usb::kErrorGenFailure);
    EXPECT_THAT(records[2].data, IsEmpty());
    // Three transfers at 250 us each, plus the clock's reading cost.
    EXPECT_GE(rig.clock.PeekUs() - start, 750u);
    // Leaves less than 50 us for the clock readings; a fourth transfer's worth of time would break
    // this bound.
    EXPECT_LT(rig.clock.PeekUs() - start, 800u);
}

TEST(SimBusTrace, ViolationsOfTheControllerAreVisibleThroughTheBus) {
    BusRig rig(Devices({Bootloader()}));
    const usb::Handle connection = rig.Connect("sim:0/bl#1");
    ASSERT_TRUE(rig.Read(connection, 0x0606, 1));
    ASSERT_TRUE(rig.WriteAll(connection, {{0x0444, 0x00}, {0x044C, 0x00}, {0x0454, 0x00}}));
    ASSERT_TRUE(
        rig.Write(connection, 0xF0F1, testing::CommandBlock(0x1800, 0x80, testing::kErase)));
    // Sent to buffer 0 while the first erase keeps it busy. The transfer is acknowledged all the
    // same, so the violation list is the only place where the mistake shows.
    ASSERT_TRUE(
        rig.Write(connection, 0xF0F1, testing::CommandBlock(0x1880, 0x80, testing::kErase)));
    ASSERT_EQ(rig.bus.Controller(0).Violations().size(), 1u);
}

}  // namespace
}  // namespace tavelin::sim
