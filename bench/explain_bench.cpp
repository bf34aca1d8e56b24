// SPDX-License-Identifier: Apache-2.0
// explain over the capture of a whole update against the simulator, written once per image
// size with the writer --capture uses. Time is the whole command's work but the printing. The
// counters give the capture's size, what the reading held at most (the reader's buffer, the
// transfers waiting for completions, the flash kept for the verify pass), the most heap the
// run held at once above what was held before it (every allocation through operator new is
// counted), and the process's peak resident size (getrusage; it never goes down, so the
// largest size runs last). BM_ExplainListedTransfers tells the story from the list of every
// transfer, as the windows do with their short captures, to show what that list costs.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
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
#include "capture/story_stream.h"
#include "heap_counter.h"
#include "isp/firmware_image.h"
#include "isp/usb_isp_ctrl.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "support/image_builder.h"

namespace tavelin {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;

double HeapPeakMiB(std::size_t before) {
    return static_cast<double>(bench::HeapPeak() - before) / static_cast<double>(kMiB);
}

constexpr std::uint32_t kFlashSize = 16 * 1024 * 1024;  // the largest image an update takes
const IdentityBlock kOldIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
const IdentityBlock kNewIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x13}};

std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("tavelin-explain-bench-" + name);
}

// The capture of `updates` updates, one after the other, of an image of `length` bytes; empty
// when an update failed.
std::filesystem::path WriteCapture(std::int64_t length, std::string& error, int updates = 1) {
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

    auto capture = TempFile(std::to_string(length) + "x" + std::to_string(updates) + ".pcap");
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
    bool updated = true;
    for (int update = 0; update < updates && updated; ++update)
        updated = appCtrl.ScanDevice() == 1 &&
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

void Count(benchmark::State& state, const std::filesystem::path& capture, double heapPeakMiB,
           double rssBefore) {
    state.counters["capture_MB"] = static_cast<double>(std::filesystem::file_size(capture)) / 1e6;
    state.counters["heap_peak_MiB"] = heapPeakMiB;
    state.counters["maxrss_MiB"] = MaxRssMiB();
    state.counters["maxrss_growth_MiB"] = MaxRssMiB() - rssBefore;
    // To explain the same file with the command: TAVELIN_BENCH_KEEP_CAPTURE=1.
    if (std::getenv("TAVELIN_BENCH_KEEP_CAPTURE") == nullptr) std::filesystem::remove(capture);
}

void BM_ExplainCapture(benchmark::State& state) {
    std::string error;
    const auto capture =
        WriteCapture(state.range(0) * kMiB, error, static_cast<int>(state.range(1)));
    if (capture.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double rssBefore = MaxRssMiB();
    double heapPeakMiB = 0;
    capture::StreamedStory streamed;
    for (auto _ : state) {
        const std::size_t heapBefore = bench::StartHeapPeak();
        streamed = capture::StreamStory(capture, false, error);
        if (!streamed.story) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(capture::StoryJson(*streamed.story).dump());
        benchmark::DoNotOptimize(capture::StoryText(*streamed.story));
        heapPeakMiB = std::max(heapPeakMiB, HeapPeakMiB(heapBefore));
    }
    state.counters["transfers"] = static_cast<double>(streamed.transfers);
    state.counters["buffer_KiB"] = static_cast<double>(streamed.peakBufferBytes) / 1024.0;
    state.counters["waiting_transfers"] = static_cast<double>(streamed.mostWaitingTransfers);
    state.counters["programmed_MiB"] =
        static_cast<double>(streamed.mostProgrammedBytes) / static_cast<double>(kMiB);
    Count(state, capture, heapPeakMiB, rssBefore);
}
// Image MiB, updates: the capture grows with the image and with the updates it holds.
BENCHMARK(BM_ExplainCapture)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({1, 16})
    ->Args({16, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ExplainListedTransfers(benchmark::State& state) {
    std::string error;
    const auto capture = WriteCapture(state.range(0) * kMiB, error);
    if (capture.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double rssBefore = MaxRssMiB();
    double heapPeakMiB = 0;
    std::size_t transfers = 0;
    for (auto _ : state) {
        const std::size_t heapBefore = bench::StartHeapPeak();
        capture::StreamedCapture streamed = capture::StreamRegisterTransfers(capture, error);
        if (!streamed.transfers) {
            state.SkipWithError(error.c_str());
            break;
        }
        const capture::CaptureStory story = capture::TellStory(*streamed.transfers, false);
        benchmark::DoNotOptimize(capture::StoryJson(story).dump());
        benchmark::DoNotOptimize(capture::StoryText(story));
        transfers = streamed.transfers->size();
        heapPeakMiB = std::max(heapPeakMiB, HeapPeakMiB(heapBefore));
    }
    state.counters["transfers"] = static_cast<double>(transfers);
    Count(state, capture, heapPeakMiB, rssBefore);
}
BENCHMARK(BM_ExplainListedTransfers)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tavelin

BENCHMARK_MAIN();
