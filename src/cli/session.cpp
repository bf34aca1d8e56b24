// SPDX-License-Identifier: Apache-2.0
#include "cli/session.h"

#include <cstdio>

#include "base/path_text.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/real_backend.h"
#include "sim/sim_bus.h"

namespace tavelin::cli {
namespace {

std::unique_ptr<Clock> MakeClock(sim::ClockKind kind) {
    if (kind == sim::ClockKind::Virtual) return std::make_unique<VirtualClock>();
    return std::make_unique<RealClock>();
}

std::optional<sim::Scenario> ScenarioFor(const GlobalOptions& options, std::string& error) {
    if (options.scenarioFile.empty()) return sim::BuiltinScenario();
    std::string reason;
    std::optional<sim::Scenario> scenario =
        sim::LoadScenario(PathFromUtf8(options.scenarioFile), reason);
    if (!scenario) error = "cannot use the scenario " + reason;  // reason names the file
    return scenario;
}

std::unique_ptr<DiagSink> MakeSink(bool verbose, bool lineEndPerCall) {
    if (verbose) return std::make_unique<StderrDiagSink>(lineEndPerCall);
    return std::make_unique<NullDiagSink>();
}

}  // namespace

std::unique_ptr<Session> Session::OpenOrReport(const GlobalOptions& options,
                                               const std::filesystem::path& image) {
    std::string error;
    std::unique_ptr<Session> session = Open(options, error, image);
    if (!session) PrintError(error);
    return session;
}

std::unique_ptr<Session> Session::Open(const GlobalOptions& options, std::string& error,
                                       const std::filesystem::path& image) {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<usb::UsbPlatform> backend;
    if (options.simulate) {
        const std::optional<sim::Scenario> scenario = ScenarioFor(options, error);
        if (!scenario) return nullptr;
        clock = MakeClock(scenario->clock);
        auto bus = std::make_unique<sim::SimBus>(*scenario, *clock);
        bus->Trace().Disable();  // --capture records what a user needs
        backend = std::move(bus);
    } else {
        backend = CreateRealPlatform(error);
        if (!backend) return nullptr;
        clock = std::make_unique<RealClock>();
    }
    // Created last: a usage error found before leaves no capture file behind.
    std::unique_ptr<usb::CaptureFile> capture;
    if (!options.captureFile.empty()) {
        const std::vector<usb::ReadFile> reads{
            {image, "the firmware image"},
            {PathFromUtf8(options.scenarioFile), "the scenario file"}};
        capture = usb::CaptureFile::Create(PathFromUtf8(options.captureFile), reads, error);
        if (!capture) return nullptr;
    }
    return std::unique_ptr<Session>(
        new Session(options, std::move(clock), std::move(backend), std::move(capture)));
}

Session::Session(const GlobalOptions& options, std::unique_ptr<Clock> clock,
                 std::unique_ptr<usb::UsbPlatform> backend,
                 std::unique_ptr<usb::CaptureFile> captureFile)
    : m_captureFile(std::move(captureFile)),
      m_clock(std::move(clock)),
      m_backend(std::move(backend)),
      m_debug(PlatformDebugChannel(MakeSink(options.verbose, true))),
      m_trace(MakeSink(options.verbose, false)) {
    usb::UsbPlatform* platform = m_backend.get();
    if (m_captureFile) {
        usb::CaptureFile& file = *m_captureFile;
        m_capture = std::make_unique<usb::CapturingPlatform>(
            *m_backend, *m_clock,
            [&file](const usb::TransferRecord& record) { file.Append(record); });
        platform = m_capture.get();
    }
    const Diagnostics diagnostics{*m_debug, *m_trace};
    m_appCtrl = std::make_unique<UsbISPCtrl>(*platform, *m_clock, diagnostics, m_progress, m_pump);
    m_blCtrl = std::make_unique<UsbISPCtrl>(*platform, *m_clock, diagnostics, m_progress, m_pump);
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
    return RealPlatformHint(*m_backend);
}

}  // namespace tavelin::cli
