// SPDX-License-Identifier: Apache-2.0
// explain over the capture of a whole update against the simulator, written once per image
// size with the writer --capture uses. Time is the whole command's work but the printing; the
// counters give the capture's size, the reader's largest buffer and the process's peak
// resident size after the runs (getrusage; it never goes down, so the largest size runs last).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/update_run.h"
#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "base/progress_bar.h"
#include "base/sha256.h"
#include "capture/capture_story.h"
#include "capture/capturing_platform.h"
#include "capture/explain_report.h"
#include "capture/pcap_stream.h"
#include "capture/pcap_writer.h"
#include "isp/firmware_image.h"
#include "isp/usb_isp_ctrl.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "support/image_builder.h"

namespace tavelin {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
constexpr std::uint32_t kFlashSize = 16 * 1024 * 1024;  // the largest image an update takes
const IdentityBlock kOldIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
const IdentityBlock kNewIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x13}};

std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("tavelin-explain-bench-" + name);
}

// The capture of an update of an image of `length` bytes; empty when the update failed.
std::filesystem::path WriteCapture(std::int64_t length, std::string& error) {
    const auto image = TempFile(std::to_string(length) + ".bin");
    testing::ImageBuilder(static_cast<std::size_t>(length))
        .Fill(testing::DistinctBytes(0))
        .Identity(kNewIdentity)
        .WriteTo(image);
    const AcceptedImage accepted{image, static_cast<std::int32_t>(length), kNewIdentity,
                                 "Tern V1.3", Sha256Of(ReadWholeFile(image).bytes)};
    sim::Scenario scenario;
    scenario.timing = {0, 0, 0, 0, 0};
    scenario.clock = sim::ClockKind::Virtual;
    VirtualClock clock;
    sim::SimBus bus(scenario, clock);
    sim::DeviceConfig config;
    config.mode = sim::ControllerMode::Application;
    config.flash_size = kFlashSize;
    config.identity = kOldIdentity;
    bus.AddController(config);

    auto capture = TempFile(std::to_string(length) + ".pcap");
    std::filesystem::remove(capture);
    capture::PcapStream stream;
    if (!stream.Create(capture, error)) return {};
    capture::CapturingPlatform platform(
        bus, clock, [&stream](const usb::TransferRecord& record) { (void)stream.Append(record); });
    NullDiagSink debug;
    NullDiagSink trace;
    NullProgressBar progress;
    NullMessagePump pump;
    NullUpdateReporter reporter;
    UsbISPCtrl appCtrl{platform, clock, {debug, trace}, progress, pump};
    UsbISPCtrl blCtrl{platform, clock, {debug, trace}, progress, pump};
    UpdateRunContext ctx{appCtrl, blCtrl, clock, debug, reporter};
    const bool updated = appCtrl.ScanDevice() == 1 &&
                         UpdateAppDevice(ctx, 0, accepted).kind == UpdateOutcome::Kind::Succeeded;
    std::filesystem::remove(image);
    if (!stream.Close(error) || !updated) {
        if (error.empty()) error = "the update failed";
        return {};
    }
    return capture;
}

double MaxRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_ExplainCapture(benchmark::State& state) {
    std::string error;
    const auto capture = WriteCapture(state.range(0) * kMiB, error);
    if (capture.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double rssBefore = MaxRssMiB();
    std::size_t transfers = 0;
    std::size_t buffer = 0;
    for (auto _ : state) {
        capture::StreamedCapture streamed = capture::StreamRegisterTransfers(capture, error);
        if (!streamed.transfers) {
            state.SkipWithError(error.c_str());
            break;
        }
        const capture::CaptureStory story = capture::TellStory(*streamed.transfers, false);
        benchmark::DoNotOptimize(capture::StoryJson(story).dump());
        benchmark::DoNotOptimize(capture::StoryText(story));
        transfers = streamed.transfers->size();
        buffer = streamed.peakBufferBytes;
    }
    state.counters["capture_MB"] = static_cast<double>(std::filesystem::file_size(capture)) / 1e6;
    state.counters["transfers"] = static_cast<double>(transfers);
    state.counters["buffer_KiB"] = static_cast<double>(buffer) / 1024.0;
    state.counters["maxrss_MiB"] = MaxRssMiB();
    state.counters["maxrss_growth_MiB"] = MaxRssMiB() - rssBefore;
    // To explain the same file with the command: TAVELIN_BENCH_KEEP_CAPTURE=1.
    if (std::getenv("TAVELIN_BENCH_KEEP_CAPTURE") == nullptr) std::filesystem::remove(capture);
}
BENCHMARK(BM_ExplainCapture)
    ->Arg(1)
    ->Arg(14)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tavelin

BENCHMARK_MAIN();
