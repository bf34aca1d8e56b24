// SPDX-License-Identifier: Apache-2.0
// The flash passes, the buffer handshake and the exit from the bootloader, against the
// simulator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isp/sim_rig.h"
#include "isp/usb_isp_ctrl.h"
#include "support/fake_usb_platform.h"
#include "usb/interface_classes.h"

namespace tavelin {
namespace {

using namespace testing;
using namespace std::string_literals;
using sim::ControllerMode;
using sim::DeviceConfig;
using sim::FaultRule;
using wire::WireChecker;

// A controller waiting in its bootloader, opened on a UsbISPCtrl that holds `image`.
struct FlashRig : SimRig {
    // Takes the config by value because the mode is overwritten whatever the caller set. Opening
    // happens here, so each test starts with an open device and an empty transfer trace.
    explicit FlashRig(const std::vector<std::uint8_t>& image, DeviceConfig config = {},
                      const sim::Scenario& scenario = {})
        : SimRig(scenario), image(image) {
        config.mode = ControllerMode::Bootloader;
        controller = &bus.AddController(config);
        ctrl = NewCtrl();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. The image is loaded first, since the flash passes work from what the
        // object holds.
        EXPECT_EQ(ctrl->LoadBinFile(WriteTestFile("image.bin", image)), kLoadOk);
        EXPECT_EQ(ctrl->ReScanBLDevice(), 1);
        // The path list is filled by the scan above, so the first entry exists only when that scan
        // found the controller.
        ctrl->OpenDevice(ctrl->m_DevicePaths[0]);
        // The scan and open transfers are dropped here. The wire checker replays a trace as one
        // call and would otherwise meet transfers that do not belong to it.
        bus.Trace().Clear();
    }
    // Runs before the members and the SimRig base are destroyed, so the bus and the platform still
    // exist while the device is closed.
    ~FlashRig() { ctrl->CloseDevice(); }

    // Clears what was recorded and nothing else. Flash contents, registers and the virtual clock
    // carry over, which lets a test erase, program and verify in turn while judging each pass by
    // its own records.
    void Restart() {
        bus.Trace().Clear();
        progress.calls.clear();
        pump.count = 0;
        trace.Clear();
    }

    // A copy kept for the replays and the flash comparison, which need the same bytes the
    // controller object loaded.
    std::vector<std::uint8_t> image;
    sim::SimController* controller = nullptr;
    std::unique_ptr<UsbISPCtrl> ctrl;
};

// The three fields of a command write that the tests compare. The default equality lets whole
// sequences be checked in one expectation.
struct CommandSeen {
    std::uint32_t address;
    std::uint8_t length;
    std::uint8_t code;
    friend bool operator==(const CommandSeen&, const CommandSeen&) = default;
};

// GoogleTest finds this by argument-dependent lookup when an expectation fails. The int casts
// matter: an 8-bit value would otherwise be streamed as a character.
void PrintTo(const CommandSeen& c, std::ostream* os) {
    *os << std::hex << "{0x" << c.address << ", len 0x" << int{c.length} << ", cmd 0x"
        << int{c.code} << "}";
}

// The address is the first three bytes, high byte first, so 00 18 80 becomes 0x1880. The length is
// byte 6 and the command code byte 7, so a record must hold at least eight bytes.
std::vector<CommandSeen> Commands(const std::vector<usb::TransferRecord>& all) {
    std::vector<CommandSeen> out;
    for (const auto& r : CommandWrites(all)) {
        const auto& d = r.data;
        out.push_back(
            {(std::uint32_t{d[0]} << 16) | (std::uint32_t{d[1]} << 8) | d[2], d[6], d[7]});
    }
    return out;
}

// Pairs addresses and lengths by index, so the lengths must be at least as many as the addresses.
// One code serves the whole list, as a pass sends a single kind of command.
std::vector<CommandSeen> Expected(std::vector<std::uint32_t> addresses,
                                  std::vector<std::uint8_t> lengths, std::uint8_t code) {
    std::vector<CommandSeen> out;
    for (std::size_t i = 0; i < addresses.size(); ++i)
        out.push_back({addresses[i], lengths[i], code});
    return out;
}

// The checker's replay of a flash pass.
auto ReplayOf(int (UsbISPCtrl::*pass)()) {
    // Anything other than erase or program falls through to the verify replay, so a further pass
    // would need its own branch here.
    if (pass == &UsbISPCtrl::FlashPageErase) return &WireChecker::FlashPageErase;
    return pass == &UsbISPCtrl::FlashProgram ? &WireChecker::FlashProgram
                                             : &WireChecker::FlashVerify;
}

// The expected bar calls for an area of n bytes. The step stays 128 even for a short last block:
// 496 bytes in four blocks step to 512, past the range. The closing SetPos is expected only where
// the caller asks for it.
std::vector<std::string> ProgressFor(int n, int blocks, bool full) {
    std::vector<std::string> calls = {"SetRange(0," + std::to_string(n) + ")", "SetStep(128)"};
    calls.insert(calls.end(), static_cast<std::size_t>(blocks), "StepIt");
    if (full) calls.push_back("SetPos(" + std::to_string(n) + ")");
    return calls;
}

// The area runs from 0x1800 to 0x2000, which is 2048 bytes or 16 blocks of 128 with no remainder.
TEST(FlashPasses, SixteenBlocksForAnApplicationAreaOf0x800) {
    FlashRig rig(MakeImage(0x2000, kTernNew));
    std::vector<std::uint32_t> addresses;
    for (std::uint32_t a = 0x1800; a < 0x2000; a += 0x80) addresses.push_back(a);
    const std::vector<std::uint8_t> full(16, 0x80);
    struct Row {
        const char* name;
        int (UsbISPCtrl::*pass)();
        int (WireChecker::*replay)();
        std::uint8_t code;
        bool setsPos;
    };
    const Row rows[] = {
        {"erase", &UsbISPCtrl::FlashPageErase, &WireChecker::FlashPageErase, 0x11, false},
        {"program", &UsbISPCtrl::FlashProgram, &WireChecker::FlashProgram, 0x20, false},
        {"verify", &UsbISPCtrl::FlashVerify, &WireChecker::FlashVerify, 0x30, true},
    };
    // The row order matters, since all three passes share one controller: program needs the erased
    // flash, and verify reads back what program wrote.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.Restart();
        EXPECT_EQ(((*rig.ctrl).*row.pass)(), 0);
        EXPECT_EQ(WireVerdict(rig.Transfers(), row.replay, 0, rig.image), "");
        EXPECT_EQ(Commands(rig.Transfers()), Expected(addresses, full, row.code));
        EXPECT_EQ(rig.progress.calls, ProgressFor(0x800, 16, row.setsPos));
        // The message pump is given one turn for each block, so a long pass keeps serving
        // messages.
        EXPECT_EQ(rig.pump.count, 16);
        EXPECT_EQ(rig.trace.Text(), "");
    }
    // Checked after the loop because these describe the controller after all three passes, and
    // Restart does not touch them.
    EXPECT_TRUE(FlashHoldsImage(*rig.controller, rig.image));
    EXPECT_EQ(rig.controller->Violations(), std::vector<std::string>{});
}

// 0x1F0 is 496 bytes, three blocks of 128 and one of 112. Erase still asks for a full 0x80 on the
// last block, while program and verify ask for 0x70.
TEST(FlashPasses, ShortLastBlockForAnApplicationAreaOf0x1F0) {
    FlashRig rig(MakeImage(0x19F0, kTernNew));
    const std::vector<std::uint32_t> addresses = {0x1800, 0x1880, 0x1900, 0x1980};

    ASSERT_EQ(rig.ctrl->FlashPageErase(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashPageErase, 0, rig.image), "");
    EXPECT_EQ(Commands(rig.Transfers()), Expected(addresses, {0x80, 0x80, 0x80, 0x80}, 0x11));
    const auto second = CommandWrites(rig.Transfers()).at(1);
    // One command spelled out byte by byte, so that a layout error is not hidden by the helper
    // that decodes it: address 0x1880, three zero bytes, length 0x80, code 0x11 and a closing
    // zero.
    EXPECT_EQ(second.data,
              (std::vector<std::uint8_t>{0x00, 0x18, 0x80, 0x00, 0x00, 0x00, 0x80, 0x11, 0x00}));

    rig.Restart();
    ASSERT_EQ(rig.ctrl->FlashProgram(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashProgram, 0, rig.image), "");
    EXPECT_EQ(Commands(rig.Transfers()), Expected(addresses, {0x80, 0x80, 0x80, 0x70}, 0x20));
    // The command's length field and the data actually sent are separate things, so the data
    // writes to both buffers are measured too. The last must carry 112 bytes, not a padded 128.
    std::vector<std::size_t> dataLengths;
    for (const auto& r : rig.Transfers())
        if (IsWrite(r) && (r.setup.wIndex == 0xF000 || r.setup.wIndex == 0xF100))
            dataLengths.push_back(r.data.size());
    EXPECT_EQ(dataLengths, (std::vector<std::size_t>{128, 128, 128, 112}));

    rig.Restart();
    ASSERT_EQ(rig.ctrl->FlashVerify(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashVerify, 0, rig.image), "");
    EXPECT_EQ(Commands(rig.Transfers()), Expected(addresses, {0x80, 0x80, 0x80, 0x70}, 0x30));
    EXPECT_EQ(rig.progress.calls, ProgressFor(0x1F0, 4, true));
    EXPECT_TRUE(FlashHoldsImage(*rig.controller, rig.image));
}

// Beyond 16 bits the bar must still span the whole area, and a verified image fills it.
TEST(FlashPasses, ProgressSpansAnAreaLargerThan64KiB) {
    // The image ends at 0x11880, so the flash is made 0x20000 long to hold it. The area of 0x10080
    // is 65664 bytes; cut to 16 bits it would be 128, a single step.
    DeviceConfig config;
    config.flash_size = 0x20000;
    const int n = 0x10080;
    FlashRig rig(MakeImage(0x1800 + n, kTernNew), config);

    // Erase and program come first so that verify can succeed and reach its closing SetPos. Their
    // own bar calls are then cleared.
    ASSERT_EQ(rig.ctrl->FlashPageErase(), 0);
    ASSERT_EQ(rig.ctrl->FlashProgram(), 0);
    rig.Restart();
    ASSERT_EQ(rig.ctrl->FlashVerify(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashVerify, 0, rig.image), "");
    EXPECT_EQ(rig.progress.calls.front(), "SetRange(0,65664)");
    EXPECT_EQ(rig.progress.Count("StepIt"), n / 128);
    EXPECT_EQ(rig.progress.calls.back(), "SetPos(65664)");
}

// The image ends one byte short of 0x1800. Erase has already read the mode register and cleared
// write protection when it returns -2, whereas program and verify return it without touching the
// bus or the bar.
TEST(FlashPasses, ImageBelowTheApplicationAreaIsRefused) {
    FlashRig rig(MakeImage(0x17FF, kTernNew));

    EXPECT_EQ(rig.ctrl->FlashPageErase(), -2);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashPageErase, -2, rig.image), "");
    EXPECT_EQ(rig.Transfers().size(), 4u);  // the 0x0606 read and the three W-P writes
    EXPECT_EQ(ControlRegisterWrites(rig.Transfers()),
              (std::vector<RegWriteSeen>{{0x0444, 0, true}, {0x044C, 0, true}, {0x0454, 0, true}}));
    rig.Restart();
    EXPECT_EQ(rig.ctrl->FlashProgram(), -2);
    EXPECT_EQ(rig.ctrl->FlashVerify(), -2);
    EXPECT_TRUE(rig.Transfers().empty());
    EXPECT_TRUE(rig.progress.calls.empty());
    EXPECT_EQ(rig.trace.Text(), "");
}

// A mode value other than 0x07 leaves a line in the trace but does not stop the erase, which still
// sends both commands for its 0x100 bytes. The register value appears in the text as a raw
// character, hence the escape.
TEST(FlashPasses, UnexpectedModeRegisterIsOnlyReported) {
    FlashRig rig(MakeImage(0x1900, kTernNew));
    rig.controller->PokeRegister(0x0606, 0x05);

    EXPECT_EQ(rig.ctrl->FlashPageErase(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashPageErase, 0, rig.image), "");
    EXPECT_EQ(rig.trace.Text(), "Chk EnterBLCode=>reg_0606(\x05) != 0x07 FAIL \n"s);
    EXPECT_EQ(Commands(rig.Transfers()).size(), 2u);
}

// Each row breaks one transfer and expects -1 with exactly one message, since the whole trace text
// is compared. A failed status read is reported by the buffer wait in its own name, not by the
// pass that called it.
TEST(FlashPasses, FailuresEndThePassWithTheirText) {
    struct Row {
        const char* name;
        int (UsbISPCtrl::*pass)();
        FaultRule fault;
        const char* text;
    };
    const Row rows[] = {
        {"erase: 0x0606 read",
         &UsbISPCtrl::FlashPageErase,
         {FaultRule::Op::Read, 0x0606u},
         "Chk EnterBLCode=>ReadRegs FAIL \n"},
        {"erase: W-P write",
         &UsbISPCtrl::FlashPageErase,
         {FaultRule::Op::Write, 0x044Cu},
         "FlashPageErase=>Clear W-P FAIL \n"},
        {"erase: command",
         &UsbISPCtrl::FlashPageErase,
         {FaultRule::Op::Write, 0xF0F1u, 2},
         "FlashPageErase=>WriteRegs FAIL \n"},
        {"erase: status read",
         &UsbISPCtrl::FlashPageErase,
         {FaultRule::Op::Read, 0xF1F9u, 3},
         "GetRdyBuffer=>ReadRegs() FAIL \n"},
        {"program: data",
         &UsbISPCtrl::FlashProgram,
         {FaultRule::Op::Write, 0xF000u},
         "FlashProgram=>WriteRegs FAIL \n"},
        {"program: command",
         &UsbISPCtrl::FlashProgram,
         {FaultRule::Op::Write, 0xF0F1u},
         "FlashProgram=>WriteRegs FAIL \n"},
        {"verify: command",
         &UsbISPCtrl::FlashVerify,
         {FaultRule::Op::Write, 0xF0F1u},
         "FlashVerify=>WriteRegs FAIL \n"},
        {"verify: data read",
         &UsbISPCtrl::FlashVerify,
         {FaultRule::Op::Read, 0xF000u},
         "FlashVerify=>ReadRegs FAIL \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceConfig config;
        config.faults.push_back(row.fault);
        // A new rig for each row, because the fault belongs to the configuration the controller is
        // created with.
        FlashRig rig(MakeImage(0x1A00, kTernNew), config);

        EXPECT_EQ(((*rig.ctrl).*row.pass)(), -1);
        EXPECT_EQ(WireVerdict(rig.Transfers(), ReplayOf(row.pass), -1, rig.image), "");
        EXPECT_EQ(rig.trace.Text(), row.text);
    }
}

// Within a block the data goes out before its command, and a failure of the first does not hold
// back the second. The pass then ends: of the four blocks in 0x200 bytes, only the one at 0x1800
// is seen.
TEST(FlashProgram, FailedDataWriteStillSendsTheCommand) {
    DeviceConfig config;
    config.faults.push_back({FaultRule::Op::Write, 0xF000u});
    FlashRig rig(MakeImage(0x1A00, kTernNew), config);

    EXPECT_EQ(rig.ctrl->FlashProgram(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashProgram, -1, rig.image), "");
    EXPECT_EQ(Commands(rig.Transfers()), (std::vector<CommandSeen>{{0x1800, 0x80, 0x20}}));
}

TEST(GetFreeRam, ChoosesAReadyBuffer) {
    struct Row {
        const char* name;
        bool ready0;
        bool ready1;
        int result;
        std::string text;
    };
    // Buffer 0 wins when both are ready. The failure text shows the two last status bytes as
    // characters, with no space before the second label.
    const Row rows[] = {
        {"both ready", true, true, 0, ""},
        {"only buffer 1", false, true, 1, ""},
        {"only buffer 0", true, false, 0, ""},
        {"neither", false, false, -1, "GetFreeRam()Error buf0sts Abuf1sts D\n"},
    };
    // Status bytes with more than the ready bit, and a different one per buffer.
    DeviceConfig config;
    // The ready bit is 0x02: it is set in 0x03 and 0x06 and clear in 'A' (0x41) and 'D' (0x44). A
    // host that compared the whole byte with 0x02 would find neither buffer ready.
    config.status = {{0x03, 0x06}, {'A', 'D'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlashRig rig(MakeImage(0x1A00, kTernNew), config);
        rig.controller->PokeRegister(0xF0F9, row.ready0 ? 0x02 : 0x00);
        rig.controller->PokeRegister(0xF1F9, row.ready1 ? 0x02 : 0x00);
        // Taken after the rig is built, so the time spent on scanning and opening does not count
        // towards the wait.
        const std::uint64_t start = rig.clock.PeekUs();

        EXPECT_EQ(rig.ctrl->GetFreeRam(), row.result);
        EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::GetFreeRam, row.result), "");
        EXPECT_EQ(rig.trace.Text(), row.text);
        if (row.result < 0) {
            // Giving up takes two seconds of virtual time. The upper bound leaves 100 ms for the
            // polling itself and catches a wait that runs on.
            EXPECT_GE(rig.clock.PeekUs() - start, 2'000'000u);
            EXPECT_LT(rig.clock.PeekUs() - start, 2'100'000u);
        } else {
            EXPECT_EQ(rig.Transfers().size(), 2u);  // one poll of both buffers
        }
    }
}

TEST(GetFreeRam, FailedStatusReadFails) {
    DeviceConfig config;
    config.faults.push_back({FaultRule::Op::Read, 0xF0F9u});
    FlashRig rig(MakeImage(0x1A00, kTernNew), config);
    // A failed read is not retried until the timeout: the text holds the read error alone, without
    // the message of a wait that ran out.
    EXPECT_EQ(rig.ctrl->GetFreeRam(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::GetFreeRam, -1), "");
    EXPECT_EQ(rig.trace.Text(), "GetRdyBuffer=>ReadRegs() FAIL \n");
}

TEST(GetFreeRam, PassWithNoReadyBufferFails) {
    DeviceConfig config;
    config.never_ready = true;
    FlashRig rig(MakeImage(0x1A00, kTernNew), config);
    EXPECT_EQ(rig.ctrl->FlashPageErase(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashPageErase, -1, rig.image), "");
    EXPECT_TRUE(CommandWrites(rig.Transfers()).empty());
    // Only the start of the text is compared, because the status bytes that follow are not what
    // this test is about. The same prefix check is used wherever a message ends in values that may
    // vary.
    EXPECT_EQ(rig.trace.Text().rfind("GetFreeRam()Error buf0sts ", 0), 0u);
}

TEST(FlashVerify, ReportsTheFirstDifferingByte) {
    auto image = MakeImage(0x1C00, kTernNew);
    // Set before the rig loads the image, so the expected byte in the message is known whatever
    // the fill pattern gives at that place.
    image[0x1A05] = 0x34;
    DeviceConfig config;
    config.corrupt.push_back({0x1A05, 0x12});
    FlashRig rig(image, config);
    ASSERT_EQ(rig.ctrl->FlashPageErase(), 0);
    ASSERT_EQ(rig.ctrl->FlashProgram(), 0);
    rig.Restart();

    EXPECT_EQ(rig.ctrl->FlashVerify(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashVerify, -1, rig.image), "");
    EXPECT_EQ(rig.trace.Text(), "FlashVerify=>Error @0x1a05 Read:0x12 expert:0x34\n");
    // The area is 0x400 or 1024 bytes, so this call would mean a bar filled for an image that did
    // not verify.
    EXPECT_EQ(rig.progress.Count("SetPos(1024)"), 0);
    // 0x1A05 is the sixth byte of the block at 0x1A00, the fifth block. No later block may be
    // requested after the mismatch.
    EXPECT_EQ(Commands(rig.Transfers()).back().address, 0x1A00u);  // stopped at that block
}

// Erased flash reads 0xFF and the image is built to differ from that, so the first byte at 0x1800
// already fails.
TEST(FlashVerify, UnprogrammedFlashFailsVerification) {
    FlashRig rig(MakeImage(0x1900, kTernNew));
    ASSERT_EQ(rig.ctrl->FlashPageErase(), 0);
    EXPECT_EQ(rig.ctrl->FlashVerify(), -1);
    EXPECT_EQ(rig.trace.Text().rfind("FlashVerify=>Error @0x1800 Read:0xff expert:0x", 0), 0u);
    // The trace holds two passes here, while WireVerdict replays a single call. The checker is
    // therefore driven by hand, in the order the passes ran, and finished once at the end.
    WireChecker wire(rig.Transfers());
    wire.SetImage(rig.image);
    EXPECT_EQ(wire.FlashPageErase(), 0);
    EXPECT_EQ(wire.FlashVerify(), -1);
    EXPECT_EQ(wire.Finish(), "");
}

// A read-back that never turns ready fails the pass after its 2000 ms, even when the data
// area happens to hold what the image expects: stale contents are no read-back.
TEST(FlashVerify, ReadBackThatNeverTurnsReadyFailsThePass) {
    const auto image = MakeImage(0x1880, kTernNew);
    DeviceConfig config;
    // The flash already holds the right image, so the contents cannot be the cause of the failure.
    config.firmware = WriteTestFile("flash.bin", image);
    sim::Scenario scenario;
    // Sixty seconds, far beyond the two the host waits, so readiness cannot arrive in time.
    scenario.timing.verify_busy_us = 60'000'000;
    FlashRig rig(image, config, scenario);
    // Buffer 0 is filled with the very block the image expects. A host that read it without
    // waiting would find no difference and pass.
    for (std::uint32_t i = 0; i < 0x80; ++i)
        rig.controller->PokeRegister(0xF000 + i, image[0x1800 + i]);
    const std::uint64_t start = rig.clock.PeekUs();

    EXPECT_EQ(rig.ctrl->FlashVerify(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::FlashVerify, -1, rig.image), "");
    EXPECT_GE(rig.clock.PeekUs() - start, 2'000'000u);
    // Many status polls and no data read: the host kept asking until the time was up and never
    // looked at the buffer.
    EXPECT_GT(TransfersTo(rig.Transfers(), 0xF0F9, false).size(), 100u);
    EXPECT_TRUE(TransfersTo(rig.Transfers(), 0xF000, false).empty());
    EXPECT_EQ(rig.trace.Text(), "FlashVerify=>Wait read-back ready FAIL \n");
}

// An image longer than the controller's flash: the chip drops every command beyond its end
// and leaves that buffer not ready, so no pass can claim the missing blocks.
TEST(FlashPasses, ImageLongerThanTheFlashFailsEveryPass) {
    DeviceConfig config;
    config.flash_size = 0x10000;
    auto image = MakeImage(0x20000, kTernNew);
    // The padding equals erased flash, so a comparison against leftover 0xFF bytes would look like
    // success.
    std::fill(image.begin() + 0x10000, image.end(), std::uint8_t{0xFF});  // padding
    FlashRig rig(image, config);

    // The passes run in turn although each fails, to show that none depends on an earlier one
    // having reported the problem.
    EXPECT_EQ(rig.ctrl->FlashPageErase(), -1);
    EXPECT_EQ(rig.ctrl->FlashProgram(), -1);
    EXPECT_EQ(rig.ctrl->FlashVerify(), -1);
    EXPECT_NE(rig.trace.Text().find("GetFreeRam()Error buf0sts "), std::string::npos);
}

// Verifying only, over flash that holds the first 64 KiB of the image, whose tail is 0xFF
// padding: the first block beyond the flash is dropped and its read-back never turns ready.
// The buffer still holds the padding read back from the block before, which must not pass
// for the missing block.
TEST(FlashVerify, BlockBeyondTheFlashFailsInsteadOfComparingStaleContents) {
    auto image = MakeImage(0x20000, kTernNew);
    // The padding starts 0x100 below the end of the flash, so the last two blocks that do exist,
    // 0xFF00 and 0xFF80, already read back as 0xFF.
    std::fill(image.begin() + 0xFF00, image.end(), std::uint8_t{0xFF});
    DeviceConfig config;
    config.flash_size = 0x10000;
    config.firmware = WriteTestFile(
        "flash.bin", std::vector<std::uint8_t>(image.begin(), image.begin() + 0x10000));
    FlashRig rig(image, config);

    EXPECT_EQ(rig.ctrl->FlashVerify(), -1);
    EXPECT_EQ(rig.trace.Text(), "FlashVerify=>Wait read-back ready FAIL \n");
    // The command for the first missing block is still sent. The failure comes from waiting for
    // its answer, and no command follows.
    EXPECT_EQ(Commands(rig.Transfers()).back().address, 0x10000u);
}

// A device that answers the verify read-back with no bytes at all while reporting success:
// the untouched, zero-filled host buffer equals a zero block of the image, which passed as
// verified when a reported success counted as a complete read.
TEST(FlashVerify, ReadBackOfNoBytesFailsThePass) {
    FakeUsbPlatform platform;
    FakeUsbPlatform::Device device;
    device.interfaceClass = usb::BLInterfaceClass;
    device.path = "bl";
    device.handler = [](const usb::SetupPacket& setup, std::span<std::uint8_t> data) {
        // One-byte reads are the status polls. Answering 0x02 keeps the pass from failing in a
        // wait, so that it reaches the data read under test.
        if (setup.IsDeviceToHost() && setup.wLength == 1) data[0] = 0x02;  // buffers ready
        return true;
    };
    // Only the 128-byte read-back reports a length of zero. The other transfers get no value here,
    // so the status polls are not affected.
    device.reportedLength = [](const usb::SetupPacket& setup) {
        return setup.IsDeviceToHost() && setup.wLength == 0x80 ? std::optional<std::uint32_t>(0)
                                                               : std::nullopt;
    };
    platform.devices.push_back(device);
    VirtualClock clock;
    RecordingDiagSink debug;
    RecordingDiagSink trace;
    RecordingProgress progress;
    CountingPump pump;
    UsbISPCtrl ctrl(platform, clock, Diagnostics{debug, trace}, progress, pump);
    // 0x1880 less 0x1800 leaves 128 bytes, one block, and zeros are what an untouched buffer would
    // hold.
    std::vector<std::uint8_t> image(0x1880, 0x00);  // one zero block
    ASSERT_EQ(ctrl.LoadBinFile(WriteTestFile("zero.bin", image)), kLoadOk);
    ctrl.OpenDevice("bl");

    EXPECT_EQ(ctrl.FlashVerify(), -1);
    EXPECT_EQ(trace.Text(), "FlashVerify=>ReadRegs FAIL \n");
    ctrl.CloseDevice();
}

TEST(ExitBLCode, ResetsIntoTheNewApplication) {
    // Long enough to include the identity block at 0x2040, which the scan at the end reads to tell
    // the new application from the old.
    const auto image = MakeImage(0x2100, kTernNew);
    FlashRig rig(image);
    ASSERT_EQ(rig.ctrl->FlashPageErase(), 0);
    ASSERT_EQ(rig.ctrl->FlashProgram(), 0);
    ASSERT_EQ(rig.ctrl->FlashVerify(), 0);
    rig.Restart();

    EXPECT_EQ(rig.ctrl->ExitBLCode(), 0);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::ExitBLCode, 0), "");
    // The order is part of the expectation as well as the values: the writes to 0x0601 and 0x0600
    // come last, after the five others.
    EXPECT_EQ(ControlRegisterWrites(rig.Transfers()),
              (std::vector<RegWriteSeen>{{0x0201, 0x00, true},
                                         {0x0606, 0x00, true},
                                         {0x0605, 0x01, true},
                                         {0x0604, 0x01, true},
                                         {0x0603, 0x0A, true},
                                         {0x0601, 0x03, true},
                                         {0x0600, 0x03, true}}));
    EXPECT_EQ(rig.trace.Text(), "");
    rig.ctrl->CloseDevice();
    // The controller needs time to restart before it can be found as an application. The clock is
    // virtual, so the three seconds cost the test nothing.
    rig.clock.SleepMs(3000);
    // A separate object, so that the result comes from a new scan and not from anything the
    // flashing object remembers.
    auto app = rig.NewCtrl();
    ASSERT_EQ(app->ScanDevice(), 1);
    EXPECT_EQ(app->m_IdentityBlocks[0], kTernNew);
    EXPECT_EQ(rig.controller->Mode(), ControllerMode::Application);
}

// The digits narrow down the failing write without naming it. Failing at the first or second gives
// 0000, at the third or fourth 1000, and from the fifth on 1100.
TEST(ExitBLCode, FailedWriteGivesItsDigits) {
    struct Row {
        const char* name;
        std::uint32_t failingRegister;
        const char* digits;
    };
    const Row rows[] = {
        {"first write", 0x0201, "0000\n"},   {"second write", 0x0606, "0000\n"},
        {"third write", 0x0605, "1000\n"},   {"fourth write", 0x0604, "1000\n"},
        {"fifth write", 0x0603, "1100\n"},   {"sixth write", 0x0601, "1100\n"},
        {"seventh write", 0x0600, "1100\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceConfig config;
        config.faults.push_back({FaultRule::Op::Write, row.failingRegister});
        FlashRig rig(MakeImage(0x1A00, kTernNew), config);

        EXPECT_EQ(rig.ctrl->ExitBLCode(), -1);
        EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::ExitBLCode, -1), "");
        EXPECT_EQ(rig.trace.Text(), "ExitBLCode=>CMD Reset WriteRegs FAIL \n"s + row.digits);
        // All seven writes are attempted even after one has failed, so an early failure does not
        // cut the reset sequence short.
        EXPECT_EQ(ControlRegisterWrites(rig.Transfers()).size(), 7u);
    }
}

// The wait for a free buffer comes before the reset writes. When it fails, no control register has
// been written, so the controller has not been told to reset.
TEST(ExitBLCode, WithoutAFreeBufferWritesNothing) {
    DeviceConfig config;
    config.never_ready = true;
    FlashRig rig(MakeImage(0x1A00, kTernNew), config);
    EXPECT_EQ(rig.ctrl->ExitBLCode(), -1);
    EXPECT_EQ(WireVerdict(rig.Transfers(), &WireChecker::ExitBLCode, -1), "");
    EXPECT_TRUE(ControlRegisterWrites(rig.Transfers()).empty());
    EXPECT_EQ(rig.trace.Text().rfind("GetFreeRam()Error", 0), 0u);
}

}  // namespace
}  // namespace tavelin
