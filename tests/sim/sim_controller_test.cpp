// SPDX-License-Identifier: Apache-2.0
#include "sim/sim_controller.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/sim_test_util.h"
#include "support/temp_file.h"

namespace tavelin::sim {
namespace {

using testing::Application;
using testing::Bootloader;
using testing::Bytes;
using testing::ControllerRig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kErase;
using testing::kProgram;
using testing::kVerify;
using ::testing::Optional;

// First page of the application area; erase and program commands below it are refused.
constexpr std::uint16_t kPage = 0x1800;

// ---- identity and framing ---------------------------------------------------------------

TEST(SimControllerIdentity, ApplicationReadsItsFlashIdentityBlock) {
    // The identity is stored in flash at 0x2040 and the application shows it at 0xB500. Byte 3 is
    // therefore 0xC4 at both 0xB503 and 0x2043.
    ControllerRig rig(Application({{0xE0, 0x11, 0x22, 0xC4, 0x21}}));
    EXPECT_THAT(rig.Read(0xB500, 5), Optional(ElementsAre(0xE0, 0x11, 0x22, 0xC4, 0x21)));
    // A read may start inside the block as long as it ends within it: two bytes from 0xB503 are
    // the last two of five.
    EXPECT_THAT(rig.Read(0xB503, 2), Optional(ElementsAre(0xC4, 0x21)));
    EXPECT_EQ(rig.controller.Flash()[0x2043], 0xC4);
}

TEST(SimControllerIdentity, ApplicationWithoutIdentityOrImageCarriesTheDefault) {
    ControllerRig rig(DeviceConfig{});
    EXPECT_THAT(rig.Read(0xB500, 5), Optional(ElementsAre(0xE0, 0x01, 0x02, 0xC2, 0x12)));
}

// The same registers answer in both modes, but the bootloader gives zeros even with a valid block
// in flash. A host cannot learn the chip's identity there and has to read it in application mode.
TEST(SimControllerIdentity, BootloaderAnswersWithZerosWhateverItsFlashHolds) {
    DeviceConfig config = Bootloader();
    config.identity = IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
    ControllerRig rig(config);
    EXPECT_THAT(rig.Read(0xB500, 5), Optional(ElementsAre(0, 0, 0, 0, 0)));
}

// The buffer size is kept apart from the setup packet so that a row can make the two disagree.
struct FramingRow {
    const char* name;
    usb::SetupPacket setup;
    std::size_t dataSize;
};

class SimControllerFraming : public ::testing::TestWithParam<FramingRow> {};

TEST_P(SimControllerFraming, Stalls) {
    ControllerRig rig(Bootloader());
    // Zeros are used because 0x0444 starts as 0x01: a stalled write that still reached it would
    // change the value read back.
    Bytes data(GetParam().dataSize, 0x00);
    // Goes straight to the controller, since the rig's helpers build well-formed setup packets.
    const ControlResult result = rig.controller.HandleControl(GetParam().setup, data);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, ControlStatus::Stall);
    // Nothing a stalled write carried may have landed.
    EXPECT_THAT(rig.Read(0x0444, 1), Optional(ElementsAre(0x01)));
    EXPECT_THAT(rig.Read(0x0600, 1), Optional(ElementsAre(0x00)));
}

// Accepted reads use 0xC0 with 0x81 and accepted writes 0x40 with 0x80, with the address in the
// fourth field and zero in the third. The other rows break a register's own limits. The data area
// is 0xF000 to 0xF07F, so 0x80 bytes from 0xF001 run one byte over. A command is written as nine
// bytes in one transfer, and a status register is read as one byte and not written alone.
INSTANTIATE_TEST_SUITE_P(
    Refused, SimControllerFraming,
    ::testing::Values(FramingRow{"ReadWithWriteRequest", {0xC0, 0x80, 0, 0xB500, 5}, 5},
                      FramingRow{"WriteWithReadRequest", {0x40, 0x81, 0, 0x0444, 1}, 1},
                      FramingRow{"ClassRequestType", {0xA0, 0x81, 0, 0xB500, 5}, 5},
                      FramingRow{"InterfaceRecipient", {0x41, 0x80, 0, 0x0444, 1}, 1},
                      FramingRow{"HighHalfNotZero", {0x40, 0x80, 1, 0x0444, 1}, 1},
                      FramingRow{"AddressHalvesSwapped", {0xC0, 0x81, 0xB500, 0, 5}, 5},
                      FramingRow{"IdentityPastItsEnd", {0xC0, 0x81, 0, 0xB500, 6}, 6},
                      FramingRow{"IdentityWritten", {0x40, 0x80, 0, 0xB500, 5}, 5},
                      FramingRow{"UnmappedRegister", {0xC0, 0x81, 0, 0x1234, 1}, 1},
                      FramingRow{"TwoWatchdogRegistersAtOnce", {0x40, 0x80, 0, 0x0600, 2}, 2},
                      FramingRow{"WriteProtectTwoBytes", {0x40, 0x80, 0, 0x0444, 2}, 2},
                      FramingRow{"DataAreaPastItsEnd", {0xC0, 0x81, 0, 0xF001, 0x80}, 0x80},
                      FramingRow{"GapAfterDataArea", {0xC0, 0x81, 0, 0xF080, 1}, 1},
                      FramingRow{"ShortCommand", {0x40, 0x80, 0, 0xF0F1, 8}, 8},
                      FramingRow{"CommandAreaRead", {0xC0, 0x81, 0, 0xF0F1, 9}, 9},
                      FramingRow{"StatusWrittenAlone", {0x40, 0x80, 0, 0xF0F9, 1}, 1},
                      FramingRow{"StatusReadTwoBytes", {0xC0, 0x81, 0, 0xF0F9, 2}, 2},
                      FramingRow{"ZeroLength", {0xC0, 0x81, 0, 0xB500, 0}, 0},
                      FramingRow{"BufferShorterThanWLength", {0xC0, 0x81, 0, 0xB500, 5}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Bit 0 of 0x0606 tells the modes apart, 0x06 for the application and 0x07 for the bootloader. The
// target register 0x0605 starts at zero in both and is plain storage when written.
TEST(SimControllerRegisters, ModeStatusAndTargetAfterPowerOn) {
    ControllerRig app(Application());
    EXPECT_EQ(app.ReadByte(0x0606), 0x06);
    EXPECT_EQ(app.ReadByte(0x0605), 0x00);
    ControllerRig bl(Bootloader());
    EXPECT_EQ(bl.ReadByte(0x0606), 0x07);
    EXPECT_EQ(bl.ReadByte(0x0605), 0x00);
    EXPECT_TRUE(bl.Write(0x0605, {0x5A}).ok);
    EXPECT_EQ(bl.ReadByte(0x0605), 0x5A);
}

// ---- reset sequences --------------------------------------------------------------------

TEST(SimControllerReset, EntrySequenceDropsOffAndReturnsInBootloader) {
    ControllerRig rig(Application());
    // Moves the clock away from zero, so a due time that forgot to add the current time would fall
    // below the lower bound.
    rig.clock.AdvanceUs(10'000);
    const std::uint64_t before = rig.clock.PeekUs();
    ASSERT_EQ(rig.ReadByte(0x0606), 0x06);
    EXPECT_TRUE(rig.WriteAll(testing::EnterSequence(0x06)));  // the last write is acknowledged

    EXPECT_FALSE(rig.controller.OnBus());
    const auto pending = rig.controller.PendingReenumeration();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->mode, ControllerMode::Bootloader);
    // Reading the clock costs time, so the exact moment of the reset is not known. It lies between
    // the two readings, and the due time must lie 1.5 s after some point in that range.
    EXPECT_GE(pending->dueUs, before + 1'500'000);
    EXPECT_LE(pending->dueUs, rig.clock.PeekUs() + 1'500'000);
    Bytes identity(5);
    // Off the bus is a status of its own, distinct from a stall, so the bus can report a missing
    // device and not a refused request.
    EXPECT_EQ(rig.controller.HandleControl(testing::ReadSetup(0xB500, 5), identity).status,
              ControlStatus::OffBus);

    // The due time has not come yet. The call finishes the restart at once, which leaves waiting
    // for the clock to the caller.
    rig.controller.CompleteReenumeration();
    EXPECT_TRUE(rig.controller.OnBus());
    EXPECT_EQ(rig.controller.Generation(), 2u);
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Bootloader);
    // The target register keeps its value across this reset, unlike across a power-on.
    EXPECT_EQ(rig.ReadByte(0x0605), 0xE0);
    EXPECT_EQ(rig.ReadByte(0x0606), 0x07);
    EXPECT_THAT(rig.controller.Violations(), IsEmpty());
}

// The argument matches what 0x0606 reads in this mode. The sequence is recognised in the
// bootloader as well and causes another restart into the same mode.
TEST(SimControllerReset, EntryFromBootloaderStaysInBootloader) {
    ControllerRig rig(Bootloader());
    EXPECT_TRUE(rig.WriteAll(testing::EnterSequence(0x07)));
    ASSERT_TRUE(rig.controller.PendingReenumeration());
    EXPECT_EQ(rig.controller.PendingReenumeration()->mode, ControllerMode::Bootloader);
}

// The next mode is settled when the last write of the exit sequence arrives: the pending entry
// already names the application before the restart is completed.
TEST(SimControllerReset, ExitReturnsToApplicationWhenFlashHoldsAValidIdentity) {
    ControllerRig rig(Application());
    rig.EnterBootloader();
    EXPECT_TRUE(rig.WriteAll(testing::ExitSequence()));
    ASSERT_TRUE(rig.controller.PendingReenumeration());
    EXPECT_EQ(rig.controller.PendingReenumeration()->mode, ControllerMode::Application);
    rig.controller.CompleteReenumeration();
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Application);
    // One appearance at the start, one in the bootloader, one after the exit.
    EXPECT_EQ(rig.controller.Generation(), 3u);
    EXPECT_EQ(rig.ReadByte(0x0606), 0x06);
    EXPECT_EQ(rig.ReadByte(0x0605), 0x01);  // what the exit sequence left there
}

// The exit decides by what the flash holds, not by where the controller came from. Erasing 0x2000
// to 0x207F removes the identity block at 0x2040, so there is no application to start.
TEST(SimControllerReset, ExitWithErasedIdentityStaysInBootloader) {
    ControllerRig rig(Application());
    rig.EnterBootloader();
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(0, 0x2000, 0x80, kErase));  // the page holding 0x2040
    rig.Settle();
    EXPECT_TRUE(rig.WriteAll(testing::ExitSequence()));
    ASSERT_TRUE(rig.controller.PendingReenumeration());
    EXPECT_EQ(rig.controller.PendingReenumeration()->mode, ControllerMode::Bootloader);
}

// A complete list of writes that differs from a valid entry or exit sequence in one point.
struct DeviationRow {
    const char* name;
    std::vector<testing::RegWrite> writes;
};

// Exchanges the writes at i and i + 1, counted from zero, so i must not be the last index. The
// list is taken by value and the altered copy returned.
std::vector<testing::RegWrite> Swapped(std::vector<testing::RegWrite> writes, std::size_t i) {
    std::swap(writes[i], writes[i + 1]);
    return writes;
}

// Keeps the address and the position and replaces only the value.
std::vector<testing::RegWrite> Changed(std::vector<testing::RegWrite> writes, std::size_t i,
                                       std::uint8_t value) {
    writes[i].value = value;
    return writes;
}

// Removes one write and closes the gap, so the following writes arrive one step early.
std::vector<testing::RegWrite> Without(std::vector<testing::RegWrite> writes, std::size_t i) {
    writes.erase(writes.begin() + static_cast<std::ptrdiff_t>(i));
    return writes;
}

class SimControllerDeviatingReset : public ::testing::TestWithParam<DeviationRow> {};

TEST_P(SimControllerDeviatingReset, DoesNotReset) {
    ControllerRig rig(Application());
    // Each write is acknowledged, so a host gets no error from the transfers and can notice the
    // failure only because the controller stays on the bus.
    EXPECT_TRUE(rig.WriteAll(GetParam().writes));  // the chip takes every byte
    EXPECT_TRUE(rig.controller.OnBus());
    EXPECT_FALSE(rig.controller.PendingReenumeration());
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Application);
    EXPECT_EQ(rig.controller.Generation(), 1u);
    // Has to be an ASSERT: calling back() on an empty list is undefined.
    ASSERT_FALSE(rig.controller.Violations().empty());
    EXPECT_THAT(rig.controller.Violations().back(), HasSubstr("reset sequence not recognised"));
}

// Indices count from zero, so Swapped(..., 4) exchanges the fifth and sixth writes. Between them
// the rows cover wrong order, wrong value, a missing first or later write, and one write too many.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SimControllerDeviatingReset,
    ::testing::Values(
        DeviationRow{"EntryStepsFiveAndSixSwapped", Swapped(testing::EnterSequence(), 4)},
        DeviationRow{"EntryWrongUnlockValue", Changed(testing::EnterSequence(), 1, 0x47)},
        DeviationRow{"EntryModeStatusMissingBit0", Changed(testing::EnterSequence(), 2, 0xE6)},
        DeviationRow{"EntryTargetNotE0", Changed(testing::EnterSequence(), 3, 0xE1)},
        DeviationRow{"EntryWithout0602", Without(testing::EnterSequence(), 6)},
        DeviationRow{"EntryWithout0201", Without(testing::EnterSequence(), 0)},
        DeviationRow{"ExitWrong0603", Changed(testing::ExitSequence(), 4, 0x0C)},
        DeviationRow{"ExitWithout0605", Without(testing::ExitSequence(), 2)},
        DeviationRow{"ExitStepsSwapped", Swapped(testing::ExitSequence(), 1)},
        DeviationRow{"ExitWithExtra0602",
                     [] {
                         // Inserted right after the write to 0x0603 at index 4. The write belongs
                         // to the entry sequence, and within the exit sequence it counts as a
                         // deviation.
                         auto writes = testing::ExitSequence();
                         writes.insert(writes.begin() + 5, {0x0602, 0x00});
                         return writes;
                     }()}),
    [](const auto& info) { return std::string(info.param.name); });

// Only writes advance the sequence. A host may poll the mode status between steps without having
// to start again.
TEST(SimControllerReset, ReadsInsideTheSequenceDoNotBreakIt) {
    ControllerRig rig(Application());
    const auto writes = testing::EnterSequence();
    for (const auto& w : writes) {
        EXPECT_TRUE(rig.ReadByte(0x0606).has_value());
        EXPECT_TRUE(rig.Write(w.address, {w.value}).ok);
    }
    EXPECT_FALSE(rig.controller.OnBus());
}

// The first attempt fails at index 5. The second begins with its own write to 0x0201, which starts
// the matching afresh, so no power cycle is needed between attempts.
TEST(SimControllerReset, ADeviationIsForgottenAtTheNext0201Write) {
    ControllerRig rig(Application());
    rig.WriteAll(Changed(testing::EnterSequence(), 5, 0x0D));
    ASSERT_TRUE(rig.controller.OnBus());
    rig.WriteAll(testing::EnterSequence());
    EXPECT_FALSE(rig.controller.OnBus());
}

// The switch to the bootloader still takes place; only the value in 0x0605 differs from the 0xE0
// that the entry sequence wrote.
TEST(SimControllerReset, NotTargetReadsSomethingElseThanE0InBootloader) {
    DeviceConfig config = Application();
    config.not_target = true;
    ControllerRig rig(config);
    rig.EnterBootloader();
    EXPECT_EQ(rig.ReadByte(0x0605), 0x01);
}

TEST(SimControllerReset, NoReappearStaysOffUntilPowerOn) {
    DeviceConfig config = Application();
    config.reappear = false;
    ControllerRig rig(config);
    rig.WriteAll(testing::EnterSequence());
    EXPECT_FALSE(rig.controller.OnBus());
    // With no pending entry there is no due time, so neither the clock nor CompleteReenumeration
    // can bring the controller back.
    EXPECT_FALSE(rig.controller.PendingReenumeration());
    rig.clock.AdvanceUs(60'000'000);
    rig.controller.CompleteReenumeration();
    EXPECT_FALSE(rig.controller.OnBus());

    rig.controller.PowerOn();
    EXPECT_TRUE(rig.controller.OnBus());
    // The entry sequence had asked for the bootloader, but power-on ignores that and starts what
    // the flash holds.
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Application);
    EXPECT_EQ(rig.ReadByte(0x0605), 0x00);  // power-on clears what the entry wrote
}

TEST(SimControllerReset, PowerOnBootsTheBootloaderOverABlankApplication) {
    ControllerRig rig(Application());
    rig.EnterBootloader();
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(0, 0x2000, 0x80, kErase));
    // There is no Settle after the erase: the page already counts as blank at this point, even
    // though the buffer's busy time has not run out.
    rig.controller.PowerOn();
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Bootloader);
    EXPECT_EQ(rig.ReadByte(0x0605), 0x00);
    EXPECT_EQ(rig.ReadByte(0x0606), 0x07);
}

// ---- NOR flash ----------------------------------------------------------------------------

TEST(SimControllerFlash, EraseSetsThePageAndProgramOnlyClearsBits) {
    // Programming behaves as a bitwise AND with the flash, so only an erase can set bits back to
    // 1.
    ControllerRig rig(Bootloader());
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(0, kPage, 0x80, kErase));
    rig.Settle();
    EXPECT_TRUE(std::all_of(rig.controller.Flash().begin() + kPage,
                            rig.controller.Flash().begin() + kPage + 0x80,
                            [](std::uint8_t b) { return b == 0xFF; }));

    // Only the first three bytes of the data area are filled, matching the command's length of 3.
    ASSERT_TRUE(rig.Write(0xF000, {0xF0, 0x3C, 0xFF}).ok);
    ASSERT_TRUE(rig.Command(0, kPage, 3, kProgram));
    rig.Settle();
    ASSERT_TRUE(rig.Write(0xF000, {0x0F, 0xFF, 0x81}).ok);
    ASSERT_TRUE(rig.Command(0, kPage, 3, kProgram));  // over programmed flash: no erase between
    rig.Settle();
    // The two programs combine to 0xF0 & 0x0F = 0x00, 0x3C & 0xFF = 0x3C and 0xFF & 0x81 = 0x81.
    // The fourth byte was outside both commands and is still erased.
    EXPECT_THAT(rig.controller.Flash().subspan(kPage, 4), ElementsAre(0x00, 0x3C, 0x81, 0xFF));
    // Programming twice without an erase is allowed and leaves no violation, even if the result is
    // not what the host wanted.
    EXPECT_THAT(rig.controller.Violations(), IsEmpty());
}

// Uses buffer 1 throughout, so the data area is at 0xF100.
TEST(SimControllerFlash, VerifyCopiesTheBlockIntoTheDataAreaWhenReady) {
    ControllerRig rig(Bootloader());
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(1, kPage + 0x80, 0x80, kErase));
    rig.Settle();
    ASSERT_TRUE(rig.Write(0xF100, {0x12, 0x34, 0x56}).ok);
    ASSERT_TRUE(rig.Command(1, kPage + 0x80, 3, kProgram));
    rig.Settle();
    // Overwrites what programming left in the data area. Otherwise the old contents would look
    // like a successful verify.
    ASSERT_TRUE(rig.Write(0xF100, {0xAA, 0xAA, 0xAA, 0xAA}).ok);

    ASSERT_TRUE(rig.Command(1, kPage + 0x80, 3, kVerify));
    // Read too early: the data area still holds what was there.
    EXPECT_THAT(rig.Read(0xF100, 4), Optional(ElementsAre(0xAA, 0xAA, 0xAA, 0xAA)));
    rig.Settle();
    // Three bytes come from flash and the fourth keeps its 0xAA, because the copy is as long as
    // the command says.
    EXPECT_THAT(rig.Read(0xF100, 4), Optional(ElementsAre(0x12, 0x34, 0x56, 0xAA)));
}

TEST(SimControllerFlash, CorruptByteShowsOnlyThroughVerify) {
    DeviceConfig config = Bootloader();
    // An address and the value verify reports for it. 0x1A05 is byte 5 of the block starting at
    // 0x1A00, while its neighbour at index 4 must stay as erased.
    config.corrupt = {{0x1A05, 0x12}};
    ControllerRig rig(config);
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(0, 0x1A00, 0x80, kErase));
    rig.Settle();
    ASSERT_TRUE(rig.Command(0, 0x1A00, 0x80, kVerify));
    rig.Settle();
    const auto block = rig.Read(0xF000, 0x80);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[4], 0xFF);
    EXPECT_EQ((*block)[5], 0x12);
    // The flash itself is unchanged, so a test comparing Flash() would not see the corruption.
    EXPECT_EQ(rig.controller.Flash()[0x1A05], 0xFF);
}

// The block holds the nine command bytes as sent. With clearWriteProtect false, the protection
// that is active after power-on stays in place.
struct RefusedCommandRow {
    const char* name;
    testing::Bytes block;
    bool clearWriteProtect;
    const char* violation;
};

class SimControllerRefusedCommand : public ::testing::TestWithParam<RefusedCommandRow> {};

// A full 64 KiB image of 0x5A bytes, so that both an erase and a program would show.
std::filesystem::path PatternImage() {
    // One file per test: CTest runs the cases of this table in parallel processes.
    return tavelin::testing::WriteTestFile("pattern.bin", Bytes(0x10000, 0x5A));
}

// The command's last byte wrote the status register 0x00; a dropped command never turns it
// ready again, so a host waiting for the buffer sees the drop instead of stale contents.
TEST_P(SimControllerRefusedCommand, LeavesFlashAloneAndTheBufferNotReady) {
    DeviceConfig config = Bootloader();
    config.firmware = PatternImage();
    ControllerRig rig(config);
    // Makes sure the image was loaded. On a blank flash an erase would change nothing, and the
    // comparison below would prove little.
    ASSERT_EQ(rig.controller.Flash()[0x1800], 0x5A);
    ASSERT_TRUE(rig.ReadByte(0x0606));  // as every erase pass does first
    if (GetParam().clearWriteProtect) rig.ClearWriteProtect();
    // Should a program command get through, these zeros would turn the 0x5A bytes into 0x00; an
    // erase would turn them into 0xFF.
    ASSERT_TRUE(rig.Write(0xF000, Bytes(0x80, 0x00)).ok);
    // Flash() is a view of the live contents, so the bytes are copied. Comparing two views would
    // compare the flash with itself.
    const std::vector<std::uint8_t> before(rig.controller.Flash().begin(),
                                           rig.controller.Flash().end());

    EXPECT_TRUE(rig.Write(0xF0F1, GetParam().block).ok);  // the transfer itself goes through
    rig.Settle();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rig.controller.Flash().begin()));
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x00);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x02);  // the other buffer is not concerned
    // One refused command gives one entry, naming one reason.
    ASSERT_EQ(rig.controller.Violations().size(), 1u);
    EXPECT_THAT(rig.controller.Violations()[0], HasSubstr(GetParam().violation));
}

// An erase takes exactly one aligned page of 0x80 bytes. A program takes 1 to 0x80 bytes within
// one page: 0x1840 + 0x80 = 0x18C0 would pass the border at 0x1880. 0x1780 is the last page below
// the application area and 0x10000 the first address after the 64 KiB. The two literal blocks show
// the layout: address with its low byte first, length at index 6, code at index 7, and at index 8
// the byte that lands in the status register.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimControllerRefusedCommand,
    ::testing::Values(
        RefusedCommandRow{"EraseWriteProtected", testing::CommandBlock(0x1800, 0x80, kErase), false,
                          "write-protected"},
        RefusedCommandRow{"ProgramWriteProtected", testing::CommandBlock(0x1800, 0x80, kProgram),
                          false, "write-protected"},
        RefusedCommandRow{"EraseUnaligned", testing::CommandBlock(0x1840, 0x80, kErase), true,
                          "not page aligned"},
        RefusedCommandRow{"EraseShortLength", testing::CommandBlock(0x1800, 0x40, kErase), true,
                          "bad length"},
        RefusedCommandRow{"EraseBootloaderArea", testing::CommandBlock(0x1780, 0x80, kErase), true,
                          "below the application area"},
        RefusedCommandRow{"ProgramBootloaderArea", testing::CommandBlock(0x0000, 0x80, kProgram),
                          true, "below the application area"},
        RefusedCommandRow{"EraseBeyondFlash", testing::CommandBlock(0x10000, 0x80, kErase), true,
                          "beyond the flash"},
        RefusedCommandRow{"ProgramAcrossPages", testing::CommandBlock(0x1840, 0x80, kProgram), true,
                          "crosses a page"},
        RefusedCommandRow{"ProgramZeroLength", testing::CommandBlock(0x1800, 0x00, kProgram), true,
                          "bad length"},
        RefusedCommandRow{"ProgramTooLong", testing::CommandBlock(0x1800, 0x81, kProgram), true,
                          "bad length"},
        RefusedCommandRow{"UnknownCode", testing::CommandBlock(0x1800, 0x80, 0x40), true,
                          "unknown command code 0x40"},
        RefusedCommandRow{"ReservedByteSet",
                          {0x00, 0x18, 0x00, 0x00, 0x01, 0x00, 0x80, kErase, 0x00},
                          true,
                          "reserved"},
        RefusedCommandRow{"StatusByteNotZero",
                          {0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x80, kErase, 0x02},
                          true,
                          "reserved"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks both halves of the rule: two cleared registers out of three are not enough, and three
// cleared before a reset no longer count after it.
TEST(SimControllerFlash, WriteProtectionNeedsAllThreeRegistersSinceTheLastReset) {
    ControllerRig rig(Application());
    rig.EnterBootloader();
    ASSERT_TRUE(rig.ReadByte(0x0606));
    rig.WriteAll({{0x0444, 0x00}, {0x044C, 0x00}});  // 0x0454 left set
    ASSERT_TRUE(rig.Command(0, 0x2000, 0x80, kErase));
    rig.Settle();
    // 0xE0 is the first byte of the identity block; an erase that ran would have left 0xFF.
    EXPECT_EQ(rig.controller.Flash()[0x2040], 0xE0);

    rig.ClearWriteProtect();
    rig.WriteAll(testing::EnterSequence(0x07));  // the reset sets the protection again
    // Longer than the default restart time, so the restart is due when it is completed by hand.
    rig.clock.AdvanceUs(2'000'000);
    rig.controller.CompleteReenumeration();
    ASSERT_TRUE(rig.ReadByte(0x0606));
    ASSERT_TRUE(rig.Command(0, 0x2000, 0x80, kErase));
    rig.Settle();
    EXPECT_EQ(rig.controller.Flash()[0x2040], 0xE0);
    // One entry for each refused erase. The repeated entry sequence is valid and adds none.
    EXPECT_EQ(rig.controller.Violations().size(), 2u);
}

TEST(SimControllerFlash, CommandsInApplicationModeAreIgnored) {
    ControllerRig rig(Application());
    // Lifts the protection first, so that the refusal can only come from the mode.
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(0, 0x2000, 0x80, kErase));
    rig.Settle();
    EXPECT_EQ(rig.controller.Flash()[0x2040], 0xE0);
    ASSERT_EQ(rig.controller.Violations().size(), 1u);
    EXPECT_THAT(rig.controller.Violations()[0], HasSubstr("application mode"));
}

// The file covers 0x2100 bytes. From there to 0x10000 the flash reads as erased, and the
// configured identity replaces the five image bytes at 0x2040.
TEST(SimControllerFlash, ImageLoadsPaddedAndIdentityOverridesIt) {
    const auto path = tavelin::testing::WriteTestFile("image.bin", Bytes(0x2100, 0x5A));
    DeviceConfig config = Bootloader();
    config.firmware = path;
    config.identity = IdentityBlock{{0xE0, 0x00, 0x00, 0xC3, 0x10}};
    ControllerRig rig(config);
    EXPECT_EQ(rig.controller.Flash().size(), 0x10000u);
    EXPECT_EQ(rig.controller.Flash()[0x20FF], 0x5A);
    EXPECT_EQ(rig.controller.Flash()[0x2100], 0xFF);
    EXPECT_THAT(rig.controller.Flash().subspan(0x2040, 5),
                ElementsAre(0xE0, 0x00, 0x00, 0xC3, 0x10));
    rig.controller.PowerOn();  // a valid identity block in flash: the application starts
    EXPECT_EQ(rig.controller.Mode(), ControllerMode::Application);
}

// ---- programming buffers ----------------------------------------------------------------

TEST(SimControllerBuffers, CommandKeepsItsBufferBusyForTheConfiguredTime) {
    // A busy time chosen by the test, so that the steps below can stop just before its end and
    // then reach it.
    Timing timing;
    timing.erase_busy_us = 4000;
    ControllerRig rig(Bootloader(), timing);
    rig.ClearWriteProtect();
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x02);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x02);
    ASSERT_TRUE(rig.Command(0, kPage, 0x80, kErase));
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x00);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x02);  // the other buffer is free meanwhile
    // Stops 100 us short of the 4000. The margin also has to absorb what the transfers and clock
    // readings in between add to the time.
    rig.clock.AdvanceUs(3900);
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x00);
    rig.clock.AdvanceUs(100);
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x02);
}

// Both commands go to buffer 0 with no Settle between them. The first erase runs and the second is
// lost, although its transfer succeeds.
TEST(SimControllerBuffers, CommandToABusyBufferIsDroppedAndRecorded) {
    DeviceConfig config = Bootloader();
    config.identity = IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
    ControllerRig rig(config);
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(0, kPage, 0x80, kErase));
    ASSERT_TRUE(rig.Command(0, 0x2000, 0x80, kErase));  // acknowledged, but dropped
    // Long enough for the first erase to finish. The buffer still does not become ready, because
    // the second command's last byte wrote 0x00 to the status register.
    rig.Settle();
    EXPECT_EQ(rig.controller.Flash()[0x2040], 0xE0) << "the second erase must not have run";
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x00) << "the dropped command's status byte stays";
    ASSERT_EQ(rig.controller.Violations().size(), 1u);
    EXPECT_THAT(rig.controller.Violations()[0], HasSubstr("buffer 0: command sent while busy"));
}

// Writing data early is acknowledged like any other write, so a host that skips the status check
// learns of it only from the violation list.
TEST(SimControllerBuffers, DataWrittenToABusyBufferIsRecorded) {
    ControllerRig rig(Bootloader());
    rig.ClearWriteProtect();
    ASSERT_TRUE(rig.Command(1, kPage, 0x80, kErase));
    EXPECT_TRUE(rig.Write(0xF100, {0x01}).ok);
    ASSERT_EQ(rig.controller.Violations().size(), 1u);
    EXPECT_THAT(rig.controller.Violations()[0], HasSubstr("buffer 1: data written while busy"));
}

// No command is sent here: with never_ready set, the buffers are busy from power-on and waiting
// does not help.
TEST(SimControllerBuffers, NeverReadyBuffersReadBusyFromTheStart) {
    DeviceConfig config = Bootloader();
    config.never_ready = true;
    ControllerRig rig(config);
    rig.Settle();
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x00);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x00);
}

// A poked status stays until it is poked again. Settle would otherwise leave an idle buffer
// reading 0x02.
TEST(SimControllerBuffers, PokedStatusOverridesTheTiming) {
    ControllerRig rig(Bootloader());
    rig.controller.PokeRegister(0xF1F9, 0x00);
    rig.Settle();
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x00);
    EXPECT_EQ(rig.controller.PeekRegister(0xF1F9), 0x00);
    rig.controller.PokeRegister(0xF1F9, 0x02);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x02);
    rig.controller.PokeRegister(0x0605, 0xE0);
    EXPECT_EQ(rig.controller.PeekRegister(0x0605), 0xE0);
    // Poking is a tool of the test and not bus traffic, so it is not judged by the protocol rules.
    EXPECT_TRUE(rig.controller.Violations().empty());
}

// ---- faults -------------------------------------------------------------------------------

TEST(SimControllerFaults, NthAndCountSelectTheTransfersHit) {
    DeviceConfig config = Bootloader();
    // Starts at the second matching transfer and lasts for two, so reads 2 and 3 fail and reads 1,
    // 4 and 5 pass. A transfer that was made to fail still counts, or the rule would not run out.
    config.faults = {{FaultRule::Op::Read, 0x0606u, 2, 2, FaultRule::Effect::Fail}};
    ControllerRig rig(config);
    std::vector<bool> outcomes;
    for (int i = 0; i < 5; ++i) {
        outcomes.push_back(rig.ReadByte(0x0606).has_value());
        EXPECT_TRUE(rig.ReadByte(0x0605).has_value()) << "another address is not counted";
        EXPECT_TRUE(rig.Write(0x0606, {0x07}).ok) << "writes are not counted";
    }
    EXPECT_THAT(outcomes, ElementsAre(true, false, false, true, true));
}

TEST(SimControllerFaults, CountMinusOneHitsForEver) {
    DeviceConfig config = Bootloader();
    // Without an address and with Op::Any, each transfer counts. The read and the write below are
    // numbers one and two, and from the third on everything fails.
    config.faults = {{FaultRule::Op::Any, std::nullopt, 3, -1, FaultRule::Effect::Fail}};
    ControllerRig rig(config);
    EXPECT_TRUE(rig.ReadByte(0x0606));
    EXPECT_TRUE(rig.Write(0x0444, {0x00}).ok);
    // Goes through the five identity addresses, to show that the rule is not tied to one register.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(rig.ReadByte(0xB500 + i % 5));
}

TEST(SimControllerFaults, LargestCountStartsLateAndLasts) {
    DeviceConfig config = Bootloader();
    // 3 + 0x7FFFFFFF does not fit a signed 32-bit integer. The end of the range has to be worked
    // out without that sum overflowing, or the rule might not hit at all.
    config.faults = {{FaultRule::Op::Read, 0x0606u, 3, 0x7FFFFFFF, FaultRule::Effect::Fail}};
    ControllerRig rig(config);
    EXPECT_TRUE(rig.ReadByte(0x0606));
    EXPECT_TRUE(rig.ReadByte(0x0606));
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(rig.ReadByte(0x0606));
}

// To the host both writes look failed, but only one of them took effect. After a lost
// acknowledgement the register already holds the new value, so a retry repeats a write that has
// been carried out.
TEST(SimControllerFaults, FailDoesNotActLostAckDoes) {
    DeviceConfig config = Bootloader();
    config.faults = {{FaultRule::Op::Write, 0x0444u, 1, 1, FaultRule::Effect::Fail},
                     {FaultRule::Op::Write, 0x044Cu, 1, 1, FaultRule::Effect::LostAck}};
    ControllerRig rig(config);
    const ControlResult failed = rig.Write(0x0444, {0x00});
    const ControlResult lost = rig.Write(0x044C, {0x00});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.status, ControlStatus::Failed);
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.status, ControlStatus::LostAck);
    // Both registers start at 0x01. Peeking looks at them without another transfer.
    EXPECT_EQ(rig.controller.PeekRegister(0x0444), 0x01);
    EXPECT_EQ(rig.controller.PeekRegister(0x044C), 0x00);
}

TEST(SimControllerFaults, DisconnectDropsOffUntilPowerOn) {
    DeviceConfig config = Application();
    config.faults = {{FaultRule::Op::Read, 0xB500u, 2, 1, FaultRule::Effect::Disconnect}};
    ControllerRig rig(config);
    EXPECT_TRUE(rig.Read(0xB500, 5));
    EXPECT_FALSE(rig.Read(0xB500, 5));
    EXPECT_FALSE(rig.controller.OnBus());
    // Unlike a reset, a disconnect plans no return; PowerOn is what ends it.
    EXPECT_FALSE(rig.controller.PendingReenumeration());
    // The rule names only 0xB500, but once the controller is off the bus its other registers are
    // out of reach too.
    EXPECT_FALSE(rig.ReadByte(0x0606));
    rig.controller.PowerOn();
    EXPECT_TRUE(rig.controller.OnBus());
    EXPECT_TRUE(rig.Read(0xB500, 5));
}

TEST(SimControllerFaults, BusyActsThenHangsBothBuffersUntilTheNextReset) {
    DeviceConfig config = Bootloader();
    config.faults = {{FaultRule::Op::Write, 0x0444u, 1, 1, FaultRule::Effect::Busy}};
    ControllerRig rig(config);
    EXPECT_TRUE(rig.Write(0x0444, {0x00}).ok);
    EXPECT_EQ(rig.controller.PeekRegister(0x0444), 0x00) << "the write was carried out";
    rig.Settle();
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x00);
    EXPECT_EQ(rig.ReadByte(0xF1F9), 0x00);
    rig.controller.Unplug();
    rig.controller.PowerOn();
    EXPECT_EQ(rig.ReadByte(0xF0F9), 0x02);
}

TEST(SimControllerFaults, ConfigChangesApplyFromTheNextTransfer) {
    ControllerRig rig(Bootloader());
    EXPECT_TRUE(rig.ReadByte(0x0605));
    // Config() gives access to the live settings. The read before this line is not counted, so the
    // new rule hits the very next transfer, and with its default count it hits once.
    rig.controller.Config().faults.push_back({});  // any transfer, the first from now
    EXPECT_FALSE(rig.ReadByte(0x0605));
    EXPECT_TRUE(rig.ReadByte(0x0605));
}

}  // namespace
}  // namespace tavelin::sim
