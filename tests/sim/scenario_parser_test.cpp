// SPDX-License-Identifier: Apache-2.0
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "support/temp_file.h"
#include "usb/interface_classes.h"

namespace tavelin::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using tavelin::testing::WriteTestText;

// The first device gives only mode and identity, so its remaining fields show the defaults, such
// as a flash of 0x10000 bytes. The second device sets most of its fields to other values, so a key
// that is accepted but not stored would be noticed.
TEST(ScenarioParser, ReadsEveryField) {
    const std::string json = R"({
      "timing": {"transfer_us": 10, "busy_us": {"erase": 40, "program": 20, "verify": 5},
                 "reenumerate_ms": 15},
      "devices": [
        {"mode": "application", "identity": "E0 01 02 C2 12"},
        {"mode": "bootloader", "identity": "e0 0 2 c7 3", "not_target": true, "reappear": false,
         "open_fails": true, "init_error": 31, "never_ready": true, "flash_size": "0x8000",
         "corrupt": [{"address": "0x1A05", "value": "0x12"}, {"address": 6700, "value": 255}],
         "faults": [{"op": "read", "address": "0xF0F1", "nth": 3, "count": 1, "effect": "fail"},
                    {"op": "write", "address": "any", "count": -1, "effect": "lost_ack"},
                    {"effect": "disconnect"}]}],
      "device_set_unavailable": true, "clock": "virtual"})";
    std::string error;
    const auto scenario = ParseScenario(json, error);
    // The scenario is dereferenced from here on, so the test must stop if parsing failed; the
    // error text is then printed with the failure.
    ASSERT_TRUE(scenario) << error;
    EXPECT_EQ(scenario->timing.transfer_us, 10u);
    EXPECT_EQ(scenario->timing.erase_busy_us, 40u);
    EXPECT_EQ(scenario->timing.program_busy_us, 20u);
    EXPECT_EQ(scenario->timing.verify_busy_us, 5u);
    EXPECT_EQ(scenario->timing.reenumerate_ms, 15u);
    EXPECT_TRUE(scenario->device_set_unavailable);
    EXPECT_EQ(scenario->clock, ClockKind::Virtual);
    ASSERT_EQ(scenario->devices.size(), 2u);

    const DeviceConfig& app = scenario->devices[0];
    EXPECT_EQ(app.mode, ControllerMode::Application);
    EXPECT_EQ(app.identity, (IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x12}}));
    EXPECT_FALSE(app.not_target);
    EXPECT_TRUE(app.reappear);
    EXPECT_EQ(app.flash_size, 0x10000u);

    const DeviceConfig& bl = scenario->devices[1];
    EXPECT_EQ(bl.mode, ControllerMode::Bootloader);
    // The input was "e0 0 2 c7 3": lower case is accepted, and a single digit is a whole byte, so
    // 0 becomes 0x00 and 3 becomes 0x03.
    EXPECT_EQ(bl.identity, (IdentityBlock{{0xE0, 0x00, 0x02, 0xC7, 0x03}}));
    EXPECT_TRUE(bl.not_target);
    EXPECT_FALSE(bl.reappear);
    EXPECT_TRUE(bl.open_fails);
    EXPECT_EQ(bl.init_error, 31u);
    EXPECT_TRUE(bl.never_ready);
    EXPECT_EQ(bl.flash_size, 0x8000u);
    ASSERT_EQ(bl.corrupt.size(), 2u);
    EXPECT_EQ(bl.corrupt[0].address, 0x1A05u);
    EXPECT_EQ(bl.corrupt[0].value, 0x12);
    // Given as a plain JSON number, while the entry before it used a hex string; both forms are
    // accepted in the same list.
    EXPECT_EQ(bl.corrupt[1].address, 6700u);
    EXPECT_EQ(bl.corrupt[1].value, 0xFF);
    ASSERT_EQ(bl.faults.size(), 3u);
    EXPECT_EQ(bl.faults[0].op, FaultRule::Op::Read);
    // This address lies above the device's flash size of 0x8000. Fault addresses are not limited
    // by the flash, unlike the addresses under "corrupt".
    EXPECT_EQ(bl.faults[0].address, 0xF0F1u);
    EXPECT_EQ(bl.faults[0].nth, 3);
    EXPECT_EQ(bl.faults[0].count, 1);
    EXPECT_EQ(bl.faults[0].effect, FaultRule::Effect::Fail);
    EXPECT_EQ(bl.faults[1].op, FaultRule::Op::Write);
    // The word "any" is stored as an absent address, so the rule is not tied to one address.
    EXPECT_EQ(bl.faults[1].address, std::nullopt);
    // A count of -1 means the fault goes on for ever.
    EXPECT_EQ(bl.faults[1].count, -1);
    EXPECT_EQ(bl.faults[1].effect, FaultRule::Effect::LostAck);
    // The third fault names only its effect, so this and the next check show the defaults: either
    // direction, starting with the first match.
    EXPECT_EQ(bl.faults[2].op, FaultRule::Op::Any);
    EXPECT_EQ(bl.faults[2].nth, 1);
    EXPECT_EQ(bl.faults[2].effect, FaultRule::Effect::Disconnect);
}

TEST(ScenarioParser, EmptyObjectIsAnEmptyBusWithDefaults) {
    std::string error;
    const auto scenario = ParseScenario("{}", error);
    ASSERT_TRUE(scenario) << error;
    EXPECT_TRUE(scenario->devices.empty());
    // Compared with a default-constructed Timing, so this check follows the default if it is
    // changed there; the 1500 ms below is a fixed number and has to be edited by hand.
    EXPECT_EQ(scenario->timing.transfer_us, Timing{}.transfer_us);
    EXPECT_EQ(scenario->timing.reenumerate_ms, 1500u);
    // Real is the default, so a scenario that needs simulated time has to ask for it.
    EXPECT_EQ(scenario->clock, ClockKind::Real);
    EXPECT_FALSE(scenario->device_set_unavailable);
}

struct InvalidRow {
    // Becomes the suffix of the test's name through the lambda at the end of the table, so it must
    // be unique and contain only characters that GoogleTest accepts in names, without spaces or
    // dashes.
    const char* name;
    const char* json;
    // The whole text is compared, including the path to the field. Array positions in that path
    // count from 0, so devices[1].moed is in the second device.
    const char* message;
};

// Needs no set-up of its own; it only ties the rows to the test body.
class ScenarioParserInvalid : public ::testing::TestWithParam<InvalidRow> {};

TEST_P(ScenarioParserInvalid, NamesTheField) {
    // Only the row that names a device node is affected. Without /dev/zero the parser would meet a
    // missing file instead of a device, and the expected message would not fit. GTEST_SKIP leaves
    // the test body at once.
    if (std::string_view(GetParam().json).find("/dev/") != std::string_view::npos &&
        !std::filesystem::exists("/dev/zero"))
        GTEST_SKIP() << "this system has no device nodes under /dev";
    std::string error;
    EXPECT_FALSE(ParseScenario(GetParam().json, error));
    // Each row has a single mistake, so the message shows both that the input was refused and that
    // the right field was blamed.
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ScenarioParserInvalid,
    ::testing::Values(
        InvalidRow{"TopLevelArray", "[]", "scenario: expected an object, got []"},
        InvalidRow{"UnknownTopLevelKey", R"({"devcies": []})", "devcies: unknown key"},
        InvalidRow{"UnknownTimingKey", R"({"timing": {"transfer": 1}})",
                   "timing.transfer: unknown key"},
        InvalidRow{"NegativeTransferTime", R"({"timing": {"transfer_us": -1}})",
                   "timing.transfer_us: expected an integer from 0 to 4294967295, got -1"},
        InvalidRow{"FractionalBusyTime", R"({"timing": {"busy_us": {"erase": 1.5}}})",
                   "timing.busy_us.erase: expected an integer from 0 to 4294967295, got 1.5"},
        InvalidRow{"UnknownBusyKey", R"({"timing": {"busy_us": {"read": 1}}})",
                   "timing.busy_us.read: unknown key"},
        InvalidRow{"DevicesNotAnArray", R"({"devices": {}})", "devices: expected an array, got {}"},
        InvalidRow{"DeviceNotAnObject", R"({"devices": [1]})",
                   "devices[0]: expected an object, got 1"},
        InvalidRow{"UnknownDeviceKey", R"({"devices": [{}, {"moed": "bootloader"}]})",
                   "devices[1].moed: unknown key"},
        InvalidRow{"BadMode", R"({"devices": [{"mode": "boot"}]})",
                   R"(devices[0].mode: expected one of "application", "bootloader", got "boot")"},
        InvalidRow{
            "ShortIdentity", R"({"devices": [{"identity": "E0 01 02 C2"}]})",
            R"(devices[0].identity: expected five hex bytes like "E0 01 02 C2 12", got "E0 01 02 C2")"},
        InvalidRow{
            "IdentityNotHex", R"({"devices": [{"identity": "E0 01 02 C2 1G"}]})",
            R"(devices[0].identity: expected five hex bytes like "E0 01 02 C2 12", got "E0 01 02 C2 1G")"},
        InvalidRow{
            "IdentityByteTooLong", R"({"devices": [{"identity": "E0 01 02 C2 123"}]})",
            R"(devices[0].identity: expected five hex bytes like "E0 01 02 C2 12", got "E0 01 02 C2 123")"},
        InvalidRow{
            "MissingFirmware", R"({"devices": [{"firmware": "/nonexistent/tavelin.bin"}]})",
            R"(devices[0].firmware: the image file does not exist, got "/nonexistent/tavelin.bin")"},
        InvalidRow{
            "FirmwareIsADirectory", R"({"devices": [{"firmware": "/"}]})",
            R"(devices[0].firmware: the image file is not a regular file (a directory, pipe or device), got "/")"},
        InvalidRow{
            "FirmwareIsADevice", R"({"devices": [{"firmware": "/dev/zero"}]})",
            R"(devices[0].firmware: the image file is not a regular file (a directory, pipe or device), got "/dev/zero")"},
        InvalidRow{"NumberOutOfRange", R"({"timing": {"transfer_us": 1e400}})",
                   "invalid JSON at line 1, column 28 (near timing.transfer_us): number overflow "
                   "parsing '1e400'"},
        InvalidRow{"KeyGivenTwice",
                   R"({"devices": [{"mode": "bootloader", "mode": "application"}]})",
                   "devices[0].mode: key given twice"},
        InvalidRow{"TopLevelKeyGivenTwice", R"({"clock": "virtual", "clock": "real"})",
                   "clock: key given twice"},
        InvalidRow{
            "LongValueIsQuotedShort",
            R"({"clock": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
            R"(clock: expected one of "real", "virtual", got "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...)"},
        InvalidRow{"TooManyDevices",
                   R"({"devices": [{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})",
                   "devices: at most 16 controllers, got 17"},
        InvalidRow{"TooMuchFlash",
                   R"({"devices": [{"flash_size": "0x1000000"}, {"flash_size": "0x1000000"},
                       {"flash_size": "0x1000000"}, {"flash_size": "0x1000000"},
                       {"flash_size": "0x10000"}]})",
                   "devices[4].flash_size: the controllers' flash adds up to more than 67108864 "
                   "bytes"},
        InvalidRow{
            "NthStringNotANumber", R"({"devices": [{"faults": [{"nth": "third"}]}]})",
            R"(devices[0].faults[0].nth: expected a number or a string like "0x1A05", at most 2147483647, got "third")"},
        InvalidRow{"FlagNotBoolean", R"({"devices": [{"not_target": "yes"}]})",
                   R"(devices[0].not_target: expected true or false, got "yes")"},
        InvalidRow{"NegativeInitError", R"({"devices": [{"init_error": -31}]})",
                   "devices[0].init_error: expected an integer from 0 to 4294967295, got -31"},
        InvalidRow{
            "FlashSizeNotPageMultiple", R"({"devices": [{"flash_size": 9000}]})",
            "devices[0].flash_size: expected a multiple of 128 from 8320 to 16777216, got 9000"},
        InvalidRow{
            "CorruptBeyondFlash",
            R"({"devices": [{"corrupt": [{"address": "0x10000", "value": 1}]}]})",
            R"(devices[0].corrupt[0].address: expected a number or a string like "0x1A05", at most 65535, got "0x10000")"},
        InvalidRow{
            "CorruptValueTooBig",
            R"({"devices": [{"corrupt": [{"address": 6144, "value": "0x100"}]}]})",
            R"(devices[0].corrupt[0].value: expected a number or a string like "0x1A05", at most 255, got "0x100")"},
        InvalidRow{
            "CorruptAddressGarbage",
            R"({"devices": [{"corrupt": [{"address": "0x1A0Z", "value": 1}]}]})",
            R"(devices[0].corrupt[0].address: expected a number or a string like "0x1A05", at most 65535, got "0x1A0Z")"},
        InvalidRow{"CorruptWithoutValue", R"({"devices": [{"corrupt": [{"address": 6144}]}]})",
                   R"(devices[0].corrupt[0]: needs both "address" and "value")"},
        InvalidRow{"FaultsNotAnArray", R"({"devices": [{"faults": {}}]})",
                   "devices[0].faults: expected an array, got {}"},
        InvalidRow{
            "FaultBadOp", R"({"devices": [{"faults": [{"op": "readwrite"}]}]})",
            R"(devices[0].faults[0].op: expected one of "read", "write", "any", got "readwrite")"},
        InvalidRow{
            "FaultBadEffect", R"({"devices": [{"faults": [{}, {"effect": "explode"}]}]})",
            R"(devices[0].faults[1].effect: expected one of "fail", "lost_ack", "disconnect", "replug", "busy", got "explode")"},
        InvalidRow{"PortTakenTwice", R"({"devices": [{"port": "1-2"}, {}, {"port": "1-2"}]})",
                   R"(devices[2].port: "1-2" is already the port of devices[0])"},
        InvalidRow{
            "PortWithBlank", R"({"devices": [{"port": "1 2"}]})",
            R"(devices[0].port: expected a port like "1-2.3" (1 to 32 visible characters), got "1 2")"},
        InvalidRow{"FaultNthZero", R"({"devices": [{"faults": [{"nth": 0}]}]})",
                   "devices[0].faults[0].nth: expected 1 or more (counted from 1), got 0"},
        InvalidRow{"FaultCountZero", R"({"devices": [{"faults": [{"count": 0}]}]})",
                   "devices[0].faults[0].count: expected 1 or more, or -1 for ever, got 0"},
        InvalidRow{"FaultCountMinusTwo", R"({"devices": [{"faults": [{"count": -2}]}]})",
                   "devices[0].faults[0].count: expected 1 or more, or -1 for ever, got -2"},
        InvalidRow{"FaultCountHuge",
                   R"({"devices": [{"faults": [{"count": 18446744073709551615}]}]})",
                   "devices[0].faults[0].count: expected 1 or more, or -1 for ever, got "
                   "18446744073709551615"},
        InvalidRow{"FaultUnknownKey", R"({"devices": [{"faults": [{"times": 2}]}]})",
                   "devices[0].faults[0].times: unknown key"},
        InvalidRow{
            "FaultAddressBad", R"({"devices": [{"faults": [{"address": "all"}]}]})",
            R"(devices[0].faults[0].address: expected a number or a string like "0x1A05", at most 4294967295, got "all")"},
        InvalidRow{"BadClock", R"({"clock": "fast"})",
                   R"(clock: expected one of "real", "virtual", got "fast")"},
        InvalidRow{"UnavailableNotBoolean", R"({"device_set_unavailable": 1})",
                   "device_set_unavailable: expected true or false, got 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioParser, MalformedJsonSaysWhereInWords) {
    std::string error;
    EXPECT_FALSE(ParseScenario("{\"devices\": [\n  {},\n  }", error));
    // Only the start is fixed, because the rest is the JSON library's own wording.
    EXPECT_THAT(error, StartsWith("invalid JSON at line 3, column 3 (near devices[0]): "));
    // The library's exception tag must be removed before the text reaches the user.
    EXPECT_THAT(error, Not(HasSubstr("json.exception")));
}

TEST(ScenarioParser, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // Arrays and objects are tried separately, since nesting can grow through either: the second
    // form builds {"a":{"a": and so on.
    for (const char* bracket : {"[", "{\"a\":"}) {
        std::string json;
        // None of the 3000 brackets is closed, so the text is also incomplete. The exact message
        // below shows that the depth limit of 32 stops the parser before it reaches the end and
        // reports a syntax error.
        for (int i = 0; i < 3000; ++i) json += bracket;
        std::string error;
        EXPECT_FALSE(ParseScenario(json, error));
        EXPECT_EQ(error, "JSON nested deeper than 32 levels");
    }
}

// Covers fields outside "corrupt" and fault addresses, where strings are the usual form. Hex works
// there too: "0x28" is 40 and "0x10" is 16. The special count -1 may also be written as a string.
TEST(ScenarioParser, NumbersMayBeStringsEverywhere) {
    std::string error;
    const auto scenario = ParseScenario(R"({
      "timing": {"transfer_us": "10", "busy_us": {"erase": "0x28"}, "reenumerate_ms": "15"},
      "devices": [{"init_error": "31",
                   "faults": [{"nth": "3", "count": "2"}, {"nth": "0x10", "count": "-1"}]}]})",
                                        error);
    ASSERT_TRUE(scenario) << error;
    EXPECT_EQ(scenario->timing.transfer_us, 10u);
    EXPECT_EQ(scenario->timing.erase_busy_us, 40u);
    EXPECT_EQ(scenario->timing.reenumerate_ms, 15u);
    // Uses at(), which throws on an empty list, and GoogleTest reports that as a failure;
    // operator[] would be undefined there.
    const DeviceConfig& device = scenario->devices.at(0);
    EXPECT_EQ(device.init_error, 31u);
    ASSERT_EQ(device.faults.size(), 2u);
    EXPECT_EQ(device.faults[0].nth, 3);
    EXPECT_EQ(device.faults[0].count, 2);
    EXPECT_EQ(device.faults[1].nth, 16);
    EXPECT_EQ(device.faults[1].count, -1);
}

TEST(ScenarioParser, FirmwareRelativeToTheScenarioFileAndLoadedIntoFlash) {
    // The filler 0x5A differs from 0xFF, so flash bytes that came from the image can be told from
    // those it did not cover.
    std::string image(0x2100, '\x5A');
    // The five identity bytes go to offset 0x2040, where the controller is expected to find them
    // after power-on. This overload takes a C string and stops at a zero byte, so an identity
    // containing 0x00 would need its length passed as well.
    image.replace(0x2040, 5, "\xE0\x01\x02\xC3\x21");
    const auto imagePath = WriteTestText("image.bin", image);
    // Only the bare file name goes into the JSON. It can be found only if LoadScenario resolves it
    // against the scenario file's folder, not the current directory.
    const auto scenarioPath =
        WriteTestText("firmware.json", R"({"devices": [{"mode": "bootloader", "firmware": ")" +
                                           imagePath.filename().string() + R"("}]})");
    std::string error;
    const auto scenario = LoadScenario(scenarioPath, error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_TRUE(scenario->devices[0].firmware);
    // Compares the files on disk instead of the path texts, so it does not matter how the resolved
    // path is spelled.
    EXPECT_TRUE(std::filesystem::equivalent(*scenario->devices[0].firmware, imagePath));

    VirtualClock clock;
    // The image is expected in flash as soon as the bus is built, before the controller is powered
    // on.
    SimBus bus(*scenario, clock);
    SimController& controller = bus.Controller(0);
    EXPECT_EQ(controller.Flash()[0x1800], 0x5A);
    // The image fills 0x0000 to 0x20FF, so 0x2100 is the first byte after it and must still read
    // 0xFF.
    EXPECT_EQ(controller.Flash()[0x2100], 0xFF);
    // The scenario starts the controller in its bootloader. Powering on with a loaded image must
    // bring it up in the application, and its identity must then be the bytes placed at 0x2040.
    controller.PowerOn();
    EXPECT_EQ(controller.Mode(), ControllerMode::Application);
    EXPECT_THAT(controller.Identity().bytes, ElementsAre(0xE0, 0x01, 0x02, 0xC3, 0x21));
}

TEST(ScenarioParser, FirmwareLargerThanTheFlashIsRefused) {
    // In a folder of the test's own: the message quotes the name only while it is short.
    const std::filesystem::path dir = tavelin::testing::TestFile("firmware");
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the parser looks at its size. 0x4000 is 16384 bytes, against a flash of 8320,
    // the smallest size allowed.
    std::ofstream(dir / "big.bin", std::ios::binary | std::ios::trunc) << std::string(0x4000, '\0');
    std::string error;
    // The third argument is the folder against which a relative firmware name is resolved. The
    // message still quotes the name as written in the JSON.
    EXPECT_FALSE(
        ParseScenario(R"({"devices": [{"flash_size": 8320, "firmware": "big.bin"}]})", error, dir));
    EXPECT_EQ(
        error,
        R"(devices[0].firmware: image of 16384 bytes does not fit the flash of 8320 bytes, got "big.bin")");
}

TEST(ScenarioParser, LoadScenarioPrefixesTheFileName) {
    // The JSON itself is well formed, so the error comes from checking the value, and LoadScenario
    // puts the path in front of that message.
    const auto path = WriteTestText("bad.json", R"({"clock": "wall"})");
    std::string error;
    EXPECT_FALSE(LoadScenario(path, error));
    EXPECT_EQ(error, path.string() + R"(: clock: expected one of "real", "virtual", got "wall")");
    // The same error string is reused from call to call. The exact comparisons show that each
    // failure replaces the old text and does not append to it.
    EXPECT_FALSE(LoadScenario(path.string() + ".missing", error));
    EXPECT_EQ(error, path.string() + ".missing: the scenario file does not exist");
    // The folder exists, so it passes the check for a missing file and must be refused for its
    // type.
    EXPECT_FALSE(LoadScenario(::testing::TempDir(), error));
    EXPECT_THAT(error, HasSubstr(": the scenario file is not a regular file"));
    // One byte over the limit of 1048576. The content is only spaces, which is not valid JSON
    // either, so the message shows that the size is checked before the text is parsed.
    const auto big = WriteTestText("big.json", std::string(1024 * 1024 + 1, ' '));
    EXPECT_FALSE(LoadScenario(big, error));
    EXPECT_EQ(error, big.string() + ": the scenario file is larger than 1048576 bytes");
}

TEST(BuiltinScenario, OneTernControllerInItsApplicationOnTheRealClock) {
    const Scenario scenario = BuiltinScenario();
    EXPECT_EQ(scenario.clock, ClockKind::Real);
    // Stops the test when the list is empty, since devices[0] is read below.
    ASSERT_EQ(scenario.devices.size(), 1u);
    EXPECT_EQ(scenario.devices[0].mode, ControllerMode::Application);
    // Both times must be above zero, so transfers and the return to the bus take time in the
    // built-in scenario.
    EXPECT_GT(scenario.timing.transfer_us, 0u);
    EXPECT_GT(scenario.timing.reenumerate_ms, 0u);

    VirtualClock clock;  // the scenario's clock kind is the caller's to honour
    SimBus bus(scenario, clock);
    EXPECT_THAT(bus.Controller(0).Identity().bytes, ElementsAre(0xE0, 0x01, 0x02, 0xC2, 0x12));
    const usb::Handle set = bus.OpenDeviceSet(usb::AppInterfaceClass);
    // Index 0 exists and index 1 does not, so exactly one application interface is on the bus.
    EXPECT_TRUE(bus.EnumDeviceInterface(set, 0));
    EXPECT_FALSE(bus.EnumDeviceInterface(set, 1));
    // The set belongs to the caller and has to be released. The two checks before it use EXPECT,
    // so this line is reached even if they fail.
    bus.DestroyDeviceSet(set);
}

}  // namespace
}  // namespace tavelin::sim
