// SPDX-License-Identifier: Apache-2.0
// Loading a firmware image as an update does: the selection check's read, then LoadBinFile
// into the bootloader controller object, first into an empty object and then over an image it
// already holds (the window's second update). The counter held_images is the most heap held at
// once during the iteration, above what was held before any image, in images: 1.0 means the
// file's bytes were never held twice (every allocation through operator new is counted).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/image_check.h"
#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "base/progress_bar.h"
#include "heap_counter.h"
#include "isp/usb_isp_ctrl.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "support/image_builder.h"

namespace tavelin {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
const IdentityBlock kOldIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
const IdentityBlock kNewIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x13}};

std::filesystem::path ImageFile(std::int64_t length) {
    auto path = std::filesystem::temp_directory_path() /
                ("tavelin-image-load-bench-" + std::to_string(length) + ".bin");
    testing::ImageBuilder(static_cast<std::size_t>(length))
        .Fill(testing::DistinctBytes(0))
        .Identity(kNewIdentity)
        .WriteTo(path);
    return path;
}

// A controller object on an empty bus: loading needs no device.
struct Loader {
    VirtualClock clock;
    NullDiagSink debug;
    NullDiagSink trace;
    NullProgressBar progress;
    NullMessagePump pump;
    sim::SimBus bus{sim::Scenario{}, clock};
    UsbISPCtrl ctrl{bus, clock, {debug, trace}, progress, pump};
};

enum Case { kLoad, kReload, kCheckThenLoad };
constexpr const char* kCaseNames[] = {"load", "reload over a held image", "check, then load"};

void BM_LoadImage(benchmark::State& state) {
    const std::int64_t length = state.range(0) * kMiB;
    const auto which = static_cast<Case>(state.range(1));
    state.SetLabel(kCaseNames[which]);
    const std::filesystem::path path = ImageFile(length);
    double peakImages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto loader = std::make_unique<Loader>();
        const std::size_t before = bench::StartHeapPeak();
        if (which == kReload && loader->ctrl.LoadBinFile(path) != kLoadOk) {
            state.SkipWithError("first load failed");
            break;
        }
        state.ResumeTiming();
        if (which == kCheckThenLoad) {
            const ImageCheck check = CheckImageFile(DeviceKind::Application, kOldIdentity, path);
            if (!check.Accepted()) state.SkipWithError("image refused");
        }
        if (loader->ctrl.LoadBinFile(path) != kLoadOk) state.SkipWithError("load failed");
        state.PauseTiming();
        peakImages = static_cast<double>(bench::HeapPeak() - before) / static_cast<double>(length);
        loader.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    state.counters["held_images"] = peakImages;
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_LoadImage)
    ->ArgsProduct({{1, 16}, {kLoad, kReload, kCheckThenLoad}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

}  // namespace
}  // namespace tavelin

BENCHMARK_MAIN();
