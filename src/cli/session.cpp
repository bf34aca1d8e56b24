// SPDX-License-Identifier: Apache-2.0
#include "cli/session.h"

#include <cstdio>

#include "base/path_text.h"
#include "cli/cli_constants.h"
#include "cli/debug_channel.h"
#include "cli/device_choice.h"

namespace tavelin::cli {
namespace {

std::unique_ptr<DiagSink> MakeSink(bool verbose, bool lineEndPerCall) {
    if (verbose) return std::make_unique<StderrDiagSink>(lineEndPerCall);
    return std::make_unique<NullDiagSink>();
}

}  // namespace

std::unique_ptr<Session> Session::OpenOrReport(const GlobalOptions& options, int& failureExit,
                                               const std::filesystem::path& image) {
    std::string error;
    std::unique_ptr<Session> session = Open(options, error, failureExit, image);
    if (!session) PrintError(error);
    return session;
}

std::unique_ptr<Session> Session::Open(const GlobalOptions& options, std::string& error,
                                       int& failureExit, const std::filesystem::path& image) {
    const backend::BackendChoice choice{options.simulate, PathFromUtf8(options.scenarioFile)};
    std::optional<backend::Backend> opened = backend::OpenBackend(choice, error);
    // The simulator fails only on its scenario file; the real backend only on USB itself.
    failureExit = options.simulate ? kExitUsage : kExitUsbUnreachable;
    if (!opened) return nullptr;
    failureExit = kExitUsage;
    // Created last: a usage error found before leaves no capture file behind.
    std::unique_ptr<capture::CaptureFile> capture;
    if (!options.captureFile.empty()) {
        const std::vector<capture::ReadFile> reads{
            {image, "the firmware image"},
            {PathFromUtf8(options.scenarioFile), "the scenario file"}};
        capture = capture::CaptureFile::Create(PathFromUtf8(options.captureFile), reads, error);
        if (!capture) return nullptr;
    }
    return std::unique_ptr<Session>(new Session(options, std::move(*opened), std::move(capture)));
}

Session::Session(const GlobalOptions& options, backend::Backend backend,
                 std::unique_ptr<capture::CaptureFile> captureFile)
    : m_captureFile(std::move(captureFile)),
      m_backend(std::move(backend)),
      m_debug(PlatformDebugChannel(MakeSink(options.verbose, true))),
      m_trace(MakeSink(options.verbose, false)),
      m_clock(*m_backend.clock, m_progress) {
    usb::UsbPlatform* platform = m_backend.platform.get();
    if (m_captureFile) {
        capture::CaptureFile& file = *m_captureFile;
        m_capture = std::make_unique<capture::CapturingPlatform>(
            *m_backend.platform, *m_backend.clock,
            [&file](const usb::TransferRecord& record) { file.Append(record); });
        platform = m_capture.get();
    }
    const Diagnostics diagnostics{*m_debug, *m_trace};
    m_appCtrl = std::make_unique<UsbISPCtrl>(*platform, m_clock, diagnostics, m_progress, m_pump);
    m_blCtrl = std::make_unique<UsbISPCtrl>(*platform, m_clock, diagnostics, m_progress, m_pump);
}

Session::~Session() {
    (void)FinishCapture();
}

int Session::Finish(int exitCode) {
    const bool captured = FinishCapture();
    return captured || exitCode != kExitSuccess ? exitCode : kExitCaptureFailed;
}

bool Session::FinishCapture() {
    // Controllers first: closing their devices is part of what the capture records.
    m_blCtrl.reset();
    m_appCtrl.reset();
    m_progress.EndLine();
    if (!m_captureFile) return true;
    std::string error;
    const bool committed = m_captureFile->Commit(error);
    if (!committed && !m_captureReported) PrintError(error + ".");
    m_captureReported = !committed;
    return committed;
}

std::string Session::EmptyScanHint() const {
    return backend::EmptyScanHint(m_backend);
}

std::string Session::MissingDevicesHint() const {
    return backend::MissingDevicesHint(m_backend);
}

}  // namespace tavelin::cli
