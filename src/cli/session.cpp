#include "cli/session.h"

#include <cstdio>

#include "base/path_text.h"
#include "cli/device_choice.h"
#include "cli/real_backend.h"
#include "sim/sim_bus.h"
#include "usb/pcap_writer.h"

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
    if (!scenario) error = "cannot use scenario " + options.scenarioFile + ": " + reason;
    return scenario;
}

std::unique_ptr<DiagSink> MakeSink(bool verbose, bool lineEndPerCall) {
    if (verbose) return std::make_unique<StderrDiagSink>(lineEndPerCall);
    return std::make_unique<NullDiagSink>();
}

}  // namespace

std::unique_ptr<Session> Session::OpenOrReport(const GlobalOptions& options) {
    std::string error;
    std::unique_ptr<Session> session = Open(options, error);
    if (!session) PrintError(error);
    return session;
}

std::unique_ptr<Session> Session::Open(const GlobalOptions& options, std::string& error) {
    if (!options.simulate) {
        std::unique_ptr<usb::UsbPlatform> backend = CreateRealPlatform(error);
        if (!backend) return nullptr;
        return std::unique_ptr<Session>(
            new Session(options, std::make_unique<RealClock>(), std::move(backend)));
    }
    const std::optional<sim::Scenario> scenario = ScenarioFor(options, error);
    if (!scenario) return nullptr;
    std::unique_ptr<Clock> clock = MakeClock(scenario->clock);
    auto bus = std::make_unique<sim::SimBus>(*scenario, *clock);
    return std::unique_ptr<Session>(new Session(options, std::move(clock), std::move(bus)));
}

Session::Session(const GlobalOptions& options, std::unique_ptr<Clock> clock,
                 std::unique_ptr<usb::UsbPlatform> backend)
    : m_captureFile(options.captureFile),
      m_clock(std::move(clock)),
      m_backend(std::move(backend)),
      m_debug(PlatformDebugChannel(MakeSink(options.verbose, true))),
      m_trace(MakeSink(options.verbose, false)) {
    usb::UsbPlatform* platform = m_backend.get();
    if (!m_captureFile.empty()) {
        m_capture = std::make_unique<usb::CapturingPlatform>(*m_backend, *m_clock);
        platform = m_capture.get();
    }
    const Diagnostics diagnostics{*m_debug, *m_trace};
    m_appCtrl = std::make_unique<UsbISPCtrl>(*platform, *m_clock, diagnostics, m_progress, m_pump);
    m_blCtrl = std::make_unique<UsbISPCtrl>(*platform, *m_clock, diagnostics, m_progress, m_pump);
}

Session::~Session() {
    // Controllers first: closing their devices is part of what the capture records.
    m_blCtrl.reset();
    m_appCtrl.reset();
    m_progress.EndLine();
    WriteCapture();
}

void Session::WriteCapture() {
    if (!m_capture) return;
    std::string error;
    if (!usb::WritePcap(PathFromUtf8(m_captureFile), m_capture->Trace().Records(), error)) {
        std::fprintf(stderr, "tavelin-cli: cannot write the capture %s: %s\n",
                     m_captureFile.c_str(), error.c_str());
    }
}

std::string Session::EmptyScanHint() const {
    return RealPlatformHint(*m_backend);
}

}  // namespace tavelin::cli
