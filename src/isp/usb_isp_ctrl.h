#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "base/diag_sink.h"
#include "isp/message_pump.h"
#include "isp/progress_bar.h"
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
    [[nodiscard]] int GetFreeRam();
    [[nodiscard]] int FlashPageErase();
    [[nodiscard]] int FlashProgram();
    [[nodiscard]] int FlashVerify();
    [[nodiscard]] int ExitBLCode();
    [[nodiscard]] std::int32_t LoadBinFile(const std::filesystem::path& path);

    std::int32_t m_nDeviceCount = 0;
    std::int32_t m_nBinLength = 0;
    std::unique_ptr<std::uint8_t[]> m_pBinData;
    ProgressBar* m_pProgress;

private:
    Clock& m_clock;
    DiagSink& m_trace;
    MessagePump& m_pump;
};

}  // namespace tavelin
