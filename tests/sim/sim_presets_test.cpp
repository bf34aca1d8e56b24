// SPDX-License-Identifier: Apache-2.0
// Register presets and status bytes from a scenario, and the 0x0606 read the controller
// insists on before a bootloader entry and before an erase pass.

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/scenario.h"
#include "sim/sim_test_util.h"

namespace tavelin::sim {
namespace {

using testing::Bytes;
using testing::ControllerRig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Turns JSON scenarios into device configs and drives simulated controllers built from them with
// raw register transfers on a virtual clock. ParseScenario either yields the config or leaves a
// message with the path of the bad field. A ControllerRig takes such a config and carries the
// reads, writes and buffer commands to the controller. The protocol rows ignore the results of
// their transfers and judge a run only by the controller's Violations() list, so the order of
// calls inside each row is what is being tested.
TEST(SimPresets, ScenarioSetsRegistersPerModeAndStatusBytesPerBuffer) {
    const std::string json = R"({"devices": [{
        "registers": {"application": {"0x0606": "0x16", "0x0444": 0},
                      "bootloader": {"0x0606": "0x1F"}},
        "status_bytes": {"ready": ["0x03", "0x0E"], "busy": ["0x41", "0xFD"]}}]})";
    std::string error;
    const auto scenario = ParseScenario(json, error);
    ASSERT_TRUE(scenario) << error;
    DeviceConfig config = scenario->devices.at(0);
    // The pairs come out in address order although the JSON names 0x0606 first, and a value may be
    // quoted hex or a plain number.
    EXPECT_THAT(config.registers.application,
                ElementsAre(std::pair{0x0444, 0x00}, std::pair{0x0606, 0x16}));

    ControllerRig rig(config);
    EXPECT_EQ(rig.ReadByte(0x0606), 0x16);
    EXPECT_EQ(rig.ReadByte(0x0444), 0x00);
    // The two ready bytes belong to buffers 0 and 1, whose status addresses lie 0x100 apart, just
    // as their command addresses 0xF0F1 and 0xF1F1 do.
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x03);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x0E);
    // The rig reads 0x0606 itself before the entry writes, then advances the clock by the
    // re-enumeration time and completes it. That read is why no violation is expected below.
    rig.EnterBootloader();  // writes 0x16 | 0xE1 = 0xF7
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Bootloader);
    EXPECT_EQ(rig.ReadByte(0x0606), 0x1F);
    // The bootloader preset leaves this register out, so reading 0x00 here would mean that the two
    // modes share their presets.
    EXPECT_EQ(rig.ReadByte(0x0444), 0x01) << "the application's preset is not the bootloader's";
    EXPECT_THAT(rig.controller.Violations(), IsEmpty());

    // With never_ready set, the same scenario must answer with its busy pair. This takes a second
    // rig, since the first was built before the change.
    config.never_ready = true;
    ControllerRig busy(config);
    EXPECT_EQ(busy.ReadByte(0xF0F9), 0x41);
    EXPECT_EQ(busy.ReadByte(0xF1F9), 0xFD);
}

TEST(SimPresets, RefusedPresetsNameTheField) {
    struct Row {
        const char* device;
        const char* error;
    };
    // 0x0605 is refused as a preset even though the entry sequence writes to it, and 256 is one
    // more than a byte holds. For status bytes, bit 1 decides: a ready byte needs it set, a busy
    // byte needs it clear. In ready [2, 1] the 2 (binary 10) passes and the 1 (binary 01) is named
    // by its index; in busy [2, 0] it is the 2 that is refused.
    const Row rows[] = {
        {R"("registers": {"application": {"0x0605": 1}})",
         "devices[0].registers.application.0x0605: not a register"},
        {R"("registers": {"bootloader": {"0xF0F9": 2}})",
         "devices[0].registers.bootloader.0xF0F9: not a register"},
        {R"("registers": {"bootloader": {"0x0606": 256}})",
         "devices[0].registers.bootloader.0x0606"},
        {R"("registers": {"app": {}})", "devices[0].registers.app: unknown key"},
        {R"("status_bytes": {"ready": [2, 1]})",
         "devices[0].status_bytes.ready[1]: expected bit 1"},
        {R"("status_bytes": {"busy": [2, 0]})", "devices[0].status_bytes.busy[0]: expected bit 1"},
        {R"("status_bytes": {"busy": [0]})", "devices[0].status_bytes.busy: expected two bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        std::string error;
        // The fragment becomes the sole device in the list, hence the devices[0] prefix in the
        // expected messages.
        EXPECT_FALSE(ParseScenario(std::string(R"({"devices": [{)") + row.device + "}]}", error));
        EXPECT_THAT(error, HasSubstr(row.error));
    }
}

// Each row drives a controller by raw transfers and names the violation it must record,
// or none.
TEST(SimProtocolOrder, EntryAndEraseReadModeStatusFirst) {
    struct Row {
        const char* name;
        ControllerMode mode;
        std::function<void(ControllerRig&)> drive;
        const char* violation;  // empty: none
    };
    // Unlike the rig's ClearWriteProtect, this does not read 0x0606, so each row decides whether
    // that read takes place. Settling lets the erase finish before the next command.
    const auto clearAndErase = [](ControllerRig& rig, std::uint32_t page) {
        rig.WriteAll({{0x0444, 0x00}, {0x044C, 0x00}, {0x0454, 0x00}});
        rig.Command(0, page, 0x80, testing::kErase);
        rig.Settle();
    };
    const Row rows[] = {
        {"entry after its read", ControllerMode::Application,
         [](ControllerRig& rig) {
             (void)rig.ReadByte(0x0606);
             // The sequence writes 0x06 | 0xE1 = 0xE7 to 0x0606, so this row also relies on the
             // controller's initial value giving 0xE7 when ORed with 0xE1.
             rig.WriteAll(testing::EnterSequence(0x06));
         },
         ""},
        {"entry without a read", ControllerMode::Application,
         [](ControllerRig& rig) { rig.WriteAll(testing::EnterSequence(0x06)); },
         "bootloader entry without a prior read of 0x0606"},
        {"entry writing back other than it read", ControllerMode::Application,
         [](ControllerRig& rig) {
             // The read now returns 0x16, which calls for 0x16 | 0xE1 = 0xF7, while the sequence
             // built from 0x06 still writes 0xE7.
             rig.controller.PokeRegister(0x0606, 0x16);
             (void)rig.ReadByte(0x0606);
             rig.WriteAll(testing::EnterSequence(0x06));
         },
         "bootloader entry wrote 0x0606=E7, not the value read (16) ORed with E1"},
        {"erase pass after its read", ControllerMode::Bootloader,
         [&](ControllerRig& rig) {
             (void)rig.ReadByte(0x0606);
             clearAndErase(rig, 0x1800);
             // The next page starts 0x80 further on and needs no new read, although the protection
             // registers are written again.
             clearAndErase(rig, 0x1880);  // the same pass goes on
         },
         ""},
        {"erase pass without a read", ControllerMode::Bootloader,
         [&](ControllerRig& rig) { clearAndErase(rig, 0x1800); },
         "erase pass without a prior read of 0x0606"},
        {"second erase pass reusing the first one's read", ControllerMode::Bootloader,
         [&](ControllerRig& rig) {
             (void)rig.ReadByte(0x0606);
             clearAndErase(rig, 0x1800);
             // Once this verify has come between them, the next erase counts as a new pass, and
             // the read made for the first no longer covers it.
             rig.Command(0, 0x1800, 0x80, testing::kVerify);
             rig.Settle();
             clearAndErase(rig, 0x1800);
         },
         "erase pass without a prior read of 0x0606"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceConfig config;
        // Starting in the wanted mode keeps EnterBootloader, with its own read of 0x0606, out of
        // the erase rows.
        config.mode = row.mode;
        ControllerRig rig(config);
        row.drive(rig);
        const std::string violation = row.violation;
        if (violation.empty()) {
            EXPECT_THAT(rig.controller.Violations(), IsEmpty());
        } else {
            // The whole list must match, so a second or repeated violation fails the row too.
            EXPECT_THAT(rig.controller.Violations(), ElementsAre(violation));
        }
    }
}

}  // namespace
}  // namespace tavelin::sim
