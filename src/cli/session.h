// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/backend_choice.h"
#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "capture/capture_file.h"
#include "capture/capturing_platform.h"
#include "cli/countdown_clock.h"
#include "cli/global_options.h"
#include "cli/terminal_progress_bar.h"
#include "isp/usb_isp_ctrl.h"
#include "sim/scenario.h"
#include "usb/platform.h"

namespace tavelin::cli {

// Everything a device command works with: the clock, the USB backend (simulator or real),
// the optional capture, the diagnostic channels, the progress bar and the two controllers
// (application-mode and bootloader). The capture is written as the transfers happen and
// completed when the session finishes, whatever the outcome.
class Session {
  public:
    // nullptr with a message in `error` and the code to exit with in `failureExit` when the
    // backend or the capture file cannot be had: kExitUsbUnreachable when USB cannot be
    // reached, kExitUsage for a scenario or capture file that cannot be used. `image` is the
    // command's firmware image, which the capture must not overwrite (nor the scenario
    // file); empty when the command has none.
    [[nodiscard]] static std::unique_ptr<Session> Open(const GlobalOptions& options,
                                                       std::string& error, int& failureExit,
                                                       const std::filesystem::path& image = {});
    // Open, with the message printed on stderr when it fails.
    [[nodiscard]] static std::unique_ptr<Session> OpenOrReport(
        const GlobalOptions& options, int& failureExit, const std::filesystem::path& image = {});
    ~Session();

    // Ends the session's device work and completes the capture. Returns `exitCode`, or
    // kExitCaptureFailed (with the reason on stderr) when a successful command's capture
    // could not be completed.
    [[nodiscard]] int Finish(int exitCode);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] UsbISPCtrl& AppCtrl() { return *m_appCtrl; }
    [[nodiscard]] UsbISPCtrl& BLCtrl() { return *m_blCtrl; }
    [[nodiscard]] Clock& GetClock() { return m_clock; }
    [[nodiscard]] DiagSink& Debug() { return *m_debug; }
    [[nodiscard]] TerminalProgressBar& Progress() { return m_progress; }
    // A hint for an empty scan on real hardware (devices the user may not open, what to
    // check on this system); or "".
    [[nodiscard]] std::string EmptyScanHint() const;
    // A hint that a non-empty scan may have missed controllers; or "".
    [[nodiscard]] std::string MissingDevicesHint() const;

  private:
    Session(const GlobalOptions& options, backend::Backend backend,
            std::unique_ptr<capture::CaptureFile> captureFile);
    [[nodiscard]] bool FinishCapture();

    bool m_captureReported = false;  // a failed capture is said once
    std::unique_ptr<capture::CaptureFile> m_captureFile;
    backend::Backend m_backend;
    std::unique_ptr<capture::CapturingPlatform> m_capture;
    std::unique_ptr<DiagSink> m_debug;
    std::unique_ptr<DiagSink> m_trace;
    TerminalProgressBar m_progress;
    CountdownClock m_clock;  // the backend's clock, counting long waits down on the terminal
    NullMessagePump m_pump;
    std::unique_ptr<UsbISPCtrl> m_appCtrl;
    std::unique_ptr<UsbISPCtrl> m_blCtrl;
};

}  // namespace tavelin::cli
