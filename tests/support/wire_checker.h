// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/trace_cursor.h"
#include "support/wire_rules.h"
#include "usb/transfer_trace.h"

namespace tavelin::testing::wire {

// Which branches a replay went through, so a scenario can show it reached the one it is for.
struct WireStats {
    std::array<int, 2> verifyBlocks{};  // verify blocks per buffer
    int maxVerifyPolls = 0;             // status reads in one verify wait
    int freeRamBothReady = 0;
    int freeRamOnlyBuffer0 = 0;
    int freeRamOnlyBuffer1 = 0;
    int freeRamNeither = 0;
    int maxFreeRamPolls = 0;  // polls of both status registers in one GetFreeRam
    int shortBlocks = 0;      // program and verify blocks below 128 bytes
    int verifyTimeOuts = 0;   // verify waits that ran out of time
};

// The selection an update run starts from: the two controllers' lists of the last scans.
struct UpdatePlan {
    bool fromApplication = true;
    int index = 0;
    std::vector<std::string> appPaths;
    std::vector<std::string> blPaths;
    std::string sentPort = {};  // the port of the controller sent there; "" when not known
    // The port of a device the rescan found, by its path; "" when not known.
    std::function<std::string(const std::string&)> portOf = {};
    // An update that keeps a backup first: the range its erase clears is read, and the erase
    // follows only when the host kept the backup.
    bool backup = false;
    bool backupKept = true;
};

// A read session: the flash from `start` up to `end` (whole blocks).
struct ReadPlan {
    UpdatePlan session;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct ReadReplay {
    std::int32_t status = 0;
    std::optional<std::string> target;  // the device read
    std::vector<std::uint8_t> bytes;    // what the controller answered; empty on failure
};

// Empty when every write of a read session is one the session may send (the entry and exit
// sequences, verify commands); else the first other write: a write-protection write, an
// erase or program command, a data-area write.
[[nodiscard]] std::string ReadSessionProblem(std::span<const usb::TransferRecord> trace);

struct UpdateReplay {
    bool refused = false;  // the image was refused before any transfer
    std::int32_t status = 0;
    std::optional<std::string> target;  // the device flashed
};

// Replays the host side of the protocol against the answers recorded in a transfer trace
// and demands that every request the host made is exactly the one the algorithm requires
// at that point: direction, register, length, data, device, order and the idle time before
// it. Each operation returns the result the algorithm reaches for the recorded answers;
// operations called one by one may follow any pause, inside an update run every wait is
// exact. After the first difference the replay stops and Finish() reports it.
class WireChecker {
  public:
    explicit WireChecker(std::span<const usb::TransferRecord> trace, WireRules rules = {});

    // The image the host has loaded (offset equals flash address).
    void SetImage(std::span<const std::uint8_t> image) {
        m_image.assign(image.begin(), image.end());
    }

    [[nodiscard]] int EnterBLCode();
    [[nodiscard]] int ConfirmTargetDevice();
    [[nodiscard]] int GetFreeRam();
    [[nodiscard]] int FlashPageErase();
    [[nodiscard]] int FlashProgram();
    [[nodiscard]] int FlashVerify();
    [[nodiscard]] int ExitBLCode();
    // The devices the last scan of the rescan listed.
    [[nodiscard]] std::vector<std::string> ReScanBLDevice();
    [[nodiscard]] UpdateReplay Update(const UpdatePlan& plan);
    [[nodiscard]] ReadReplay ReadSession(const ReadPlan& plan);

    // Empty when the whole trace conformed; else the first difference, with the transfers
    // around it. endUs: the clock when the host finished, to check the trailing wait.
    [[nodiscard]] std::string Finish(std::optional<std::uint64_t> endUs = std::nullopt);
    [[nodiscard]] const WireStats& Stats() const { return m_stats; }

  private:
    enum class Timeout { No, Maybe, Yes };

    void BeginOperation();
    [[nodiscard]] std::optional<Answer> Read(std::uint16_t reg, std::uint16_t length,
                                             const char* what);
    [[nodiscard]] std::optional<Answer> Write(std::uint16_t reg, std::vector<std::uint8_t> data,
                                              const char* what);
    [[nodiscard]] bool WriteBytes(std::span<const ByteWrite> writes, const char* what);
    [[nodiscard]] std::optional<std::uint8_t> ReadByte(std::uint16_t reg, const char* what);
    [[nodiscard]] Timeout TimedOut(std::uint64_t startUs, std::uint64_t checkUs,
                                   std::uint64_t limitMs) const;

    [[nodiscard]] int Enter();
    [[nodiscard]] int Confirm();
    [[nodiscard]] std::vector<std::string> ReScan();
    [[nodiscard]] int FreeRam();
    void CountFreeRam(std::uint8_t status0, std::uint8_t status1, int polls);
    [[nodiscard]] int Erase();
    [[nodiscard]] int Program();
    [[nodiscard]] int Verify();
    [[nodiscard]] int VerifyBlock(std::uint32_t address, std::uint32_t length);
    [[nodiscard]] int WaitVerifyStatus();
    [[nodiscard]] int Exit();
    [[nodiscard]] bool Command(std::uint32_t address, std::uint32_t length, std::uint8_t code,
                               const char* what);
    [[nodiscard]] std::optional<std::string> FindTarget(const UpdatePlan& plan);
    [[nodiscard]] static bool OnAnotherPort(const UpdatePlan& plan, const std::string& path);
    void Flash(UpdateReplay& replay);
    [[nodiscard]] std::optional<std::string> EnterAndFind(const UpdatePlan& plan,
                                                          std::int32_t& status);
    [[nodiscard]] int ReadBlocks(std::uint32_t start, std::uint32_t end,
                                 std::vector<std::uint8_t>& bytes);
    [[nodiscard]] bool Backup(const UpdatePlan& plan, UpdateReplay& replay);

    [[nodiscard]] std::uint16_t Data() const { return kRegData0 + m_buffer * kBufferStride; }
    [[nodiscard]] std::uint16_t CommandArea() const {
        return kRegCommand0 + m_buffer * kBufferStride;
    }
    [[nodiscard]] std::uint16_t Status() const { return kRegStatus0 + m_buffer * kBufferStride; }
    [[nodiscard]] std::uint32_t ImageEnd() const {
        return static_cast<std::uint32_t>(m_image.size());
    }

    WireRules m_rules;
    TraceCursor m_cursor;
    std::vector<std::uint8_t> m_image;
    int m_buffer = 0;
    WireStats m_stats;
};

}  // namespace tavelin::testing::wire
