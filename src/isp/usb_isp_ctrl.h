// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "base/progress_bar.h"
#include "usb/identity_block.h"
#include "usb/orv_win_usb_ctrl.h"

namespace tavelin {

// Results of LoadBinFile.
inline constexpr std::int32_t kLoadOk = 0;
inline constexpr std::int32_t kLoadFailed = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

// The in-system-programming controller: bootloader entry and exit, the target check, the
// two-buffer flash passes and the loaded firmware image. Results: 0 success, -1 a failed
// transfer or step, -2 a refused precondition. Texts go to the trace channel.
class UsbISPCtrl : public OrvWinUsbCtrl {
  public:
    UsbISPCtrl(usb::UsbPlatform& platform, Clock& clock, Diagnostics diagnostics,
               ProgressBar& progress, MessagePump& pump);
    ~UsbISPCtrl() override;

    [[nodiscard]] int ScanDevice();
    [[nodiscard]] int ReScanBLDevice();
    [[nodiscard]] int EnterBLCode();
    [[nodiscard]] int ConfirmTargetDevice();
    // The buffer ready for the next command (0 preferred, then 1), or -1 after 2000 ms.
    [[nodiscard]] int GetFreeRam();
    [[nodiscard]] int FlashPageErase();
    [[nodiscard]] int FlashProgram();
    [[nodiscard]] int FlashVerify();
    // Reads flash from `address` into `out` through verify commands, 128 bytes a block: only
    // the commands, their status polls and data reads go out, so the flash and its write
    // protection stay as they are. A read-back not ready within 2000 ms fails the read: the
    // data area would still hold an earlier block. -2 for a range that does not start on a
    // block in the application area or is not whole blocks.
    [[nodiscard]] int FlashRead(std::uint32_t address, std::span<std::uint8_t> out);
    [[nodiscard]] int ExitBLCode();
    // kLoadOk when the whole file was read; kLoadFailed when it could not be opened, could
    // not be read to its end, or is too long for a 32-bit signed count. A failed load keeps
    // the image held so far.
    [[nodiscard]] std::int32_t LoadBinFile(const std::filesystem::path& path);

    // Called by ScanDevice with the identity block of each application-mode controller it
    // leaves out as not supported, so that a caller can say so; unset, they go unmentioned.
    std::function<void(const IdentityBlock&)> m_onUnsupported;

    std::int32_t m_nDeviceCount = 0;
    std::int32_t m_nBinLength = 0;
    std::unique_ptr<std::uint8_t[]> m_pBinData;
    ProgressBar* m_pProgress;

  private:
    struct Block {
        std::uint32_t address;
        std::int32_t length;
    };

    [[nodiscard]] bool ReadByte(std::uint32_t reg, std::uint8_t& value);
    [[nodiscard]] bool WriteByte(std::uint32_t reg, std::uint8_t value);
    [[nodiscard]] bool SendCommand(Block block, std::uint8_t command);
    [[nodiscard]] int ClearWriteProtection();
    [[nodiscard]] int ProgramBlock(Block block);
    [[nodiscard]] int VerifyBlock(Block block);
    [[nodiscard]] int ReadBackBlock(Block block, const char* operation,
                                    std::span<std::uint8_t, 0x80> readBack);
    [[nodiscard]] int WaitVerifyStatus(const char* operation);
    void StartProgress();
    void EndBlock();
    [[nodiscard]] std::int32_t AppAreaLength() const;

    Clock& m_clock;
    DiagSink& m_trace;
    MessagePump& m_pump;
    int m_buffer = 0;  // the buffer the last GetFreeRam chose
};

}  // namespace tavelin
