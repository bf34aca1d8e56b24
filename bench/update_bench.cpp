// SPDX-License-Identifier: Apache-2.0
// A whole update, and each flash pass, against the simulator. Host time is measured with the
// simulator's costs set to zero; the modelled time of each pass under the simulator's
// default timing is printed afterwards next to its lower bound.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/update_run.h"
#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "base/progress_bar.h"
#include "base/sha256.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"
#include "isp/usb_isp_ctrl.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "support/image_builder.h"

namespace tavelin {
namespace {

constexpr std::int64_t kSmallImage = std::int64_t{32} * 1024;
constexpr std::int64_t kLargeImage = std::int64_t{1024} * 1024;
constexpr std::uint32_t kFlashSize = 0x100000;
const IdentityBlock kOldIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
const IdentityBlock kNewIdentity{{0xE0, 0x01, 0x02, 0xC2, 0x13}};

// The image file of a given length, written once per process.
const std::filesystem::path& ImageFile(std::int64_t length) {
    static std::vector<std::pair<std::int64_t, std::filesystem::path>> files;
    for (const auto& [len, path] : files)
        if (len == length) return path;
    const auto path = std::filesystem::temp_directory_path() /
                      ("tavelin-bench-" + std::to_string(length) + ".bin");
    testing::ImageBuilder(static_cast<std::size_t>(length))
        .Fill(testing::DistinctBytes(0))
        .Identity(kNewIdentity)
        .WriteTo(path);
    files.emplace_back(length, path);
    return files.back().second;
}

sim::Timing ZeroCost() {
    return {0, 0, 0, 0, 0};
}

// One controller on a simulated bus with the two controller objects of a dialog.
struct Rig {
    Rig(const sim::Timing& timing, sim::ControllerMode mode) : bus(Scenario(timing), clock) {
        sim::DeviceConfig config;
        config.mode = mode;
        config.flash_size = kFlashSize;
        if (mode == sim::ControllerMode::Application) config.identity = kOldIdentity;
        bus.AddController(config);
    }
    static sim::Scenario Scenario(const sim::Timing& timing) {
        sim::Scenario scenario;
        scenario.timing = timing;
        scenario.clock = sim::ClockKind::Virtual;
        return scenario;
    }
    // Counted, not kept: the trace keeps only the newest records of a large image.
    [[nodiscard]] std::size_t Transfers() const {
        return bus.Trace().Records().size() + bus.Trace().Dropped();
    }

    VirtualClock clock;
    NullDiagSink debug;
    NullDiagSink trace;
    NullProgressBar progress;
    NullMessagePump pump;
    NullUpdateReporter reporter;
    sim::SimBus bus;
    UsbISPCtrl appCtrl{bus, clock, {debug, trace}, progress, pump};
    UsbISPCtrl blCtrl{bus, clock, {debug, trace}, progress, pump};
};

AcceptedImage Accepted(std::int64_t length) {
    const std::filesystem::path& path = ImageFile(length);
    return {path, static_cast<std::int32_t>(length), kNewIdentity, "Tern V1.3",
            Sha256Of(ReadWholeFile(path).bytes)};
}

void BM_WholeUpdate(benchmark::State& state) {
    const std::int64_t length = state.range(0);
    const AcceptedImage accepted = Accepted(length);
    std::int64_t transfers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>(ZeroCost(), sim::ControllerMode::Application);
        UpdateRunContext ctx{rig->appCtrl, rig->blCtrl, rig->clock, rig->debug, rig->reporter};
        if (rig->appCtrl.ScanDevice() != 1) state.SkipWithError("controller not listed");
        state.ResumeTiming();
        const UpdateOutcome outcome = UpdateAppDevice(ctx, 0, accepted);
        if (outcome.kind != UpdateOutcome::Kind::Succeeded) state.SkipWithError("update failed");
        transfers += static_cast<std::int64_t>(rig->Transfers());
    }
    state.counters["transfers"] =
        benchmark::Counter(static_cast<double>(transfers), benchmark::Counter::kAvgIterations);
    state.counters["per_transfer"] = benchmark::Counter(
        static_cast<double>(transfers), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeUpdate)
    ->Arg(kSmallImage)
    ->Arg(kLargeImage)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

enum Pass { kErase, kProgram, kVerify };
constexpr const char* kPassNames[] = {"erase", "program", "verify"};

int RunPass(UsbISPCtrl& ctrl, int pass) {
    if (pass == kErase) return ctrl.FlashPageErase();
    if (pass == kProgram) return ctrl.FlashProgram();
    return ctrl.FlashVerify();
}

// A controller waiting in its bootloader, opened, with the image loaded.
std::unique_ptr<Rig> BootloaderRig(const sim::Timing& timing, std::int64_t length) {
    auto rig = std::make_unique<Rig>(timing, sim::ControllerMode::Bootloader);
    if (rig->blCtrl.LoadBinFile(ImageFile(length)) != kLoadOk) return nullptr;
    if (rig->blCtrl.ReScanBLDevice() != 1) return nullptr;
    rig->blCtrl.OpenDevice(rig->blCtrl.m_DevicePaths[0]);
    return rig;
}

std::int64_t Blocks(std::int64_t length) {
    return (length - isp::kAppAreaStart + isp::kBlockSize - 1) / isp::kBlockSize;
}

void BM_Pass(benchmark::State& state) {
    const std::int64_t length = state.range(0);
    const int pass = static_cast<int>(state.range(1));
    state.SetLabel(kPassNames[pass]);
    std::int64_t transfers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = BootloaderRig(ZeroCost(), length);
        // Each pass runs on the flash the earlier passes leave, as in an update.
        for (int earlier = kErase; rig && earlier < pass; ++earlier)
            if (RunPass(rig->blCtrl, earlier) != 0) rig.reset();
        if (!rig) {
            state.SkipWithError("set-up failed");
            break;
        }
        const std::size_t before = rig->Transfers();
        state.ResumeTiming();
        if (RunPass(rig->blCtrl, pass) != 0) state.SkipWithError("pass failed");
        transfers += static_cast<std::int64_t>(rig->Transfers() - before);
        rig->blCtrl.CloseDevice();
    }
    const double blocks = static_cast<double>(Blocks(length));
    state.counters["transfers_per_block"] = benchmark::Counter(
        static_cast<double>(transfers) / blocks, benchmark::Counter::kAvgIterations);
    state.counters["per_transfer"] = benchmark::Counter(
        static_cast<double>(transfers), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pass)
    ->ArgsProduct({{kSmallImage, kLargeImage}, {kErase, kProgram, kVerify}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

// The device busy time two buffers cannot hide. Erase and program never wait for their own
// command, so a buffer is busy while the host feeds the other one; only when a command
// outlasts the host's work on two blocks does the excess show. Verify waits for every
// read-back, but the status read that follows the command covers up to one transfer of it.
double HiddenBusyLimitUs(int pass, const sim::Timing& t, std::int64_t blocks,
                         std::int64_t transfers) {
    const double perBlockHostUs =
        static_cast<double>(transfers) / static_cast<double>(blocks) * t.transfer_us;
    if (pass == kVerify)
        return static_cast<double>(blocks) *
               std::max(0.0, static_cast<double>(t.verify_busy_us) - t.transfer_us);
    const double busy = pass == kErase ? t.erase_busy_us : t.program_busy_us;
    return static_cast<double>(blocks) * std::max(0.0, busy / 2 - perBlockHostUs);
}

void PrintModelledTable() {
    const sim::Timing timing;  // the simulator's defaults
    std::printf(
        "\nModelled time per pass, default timing (transfer %u us, busy erase %u / program %u "
        "/ verify %u us)\n",
        timing.transfer_us, timing.erase_busy_us, timing.program_busy_us, timing.verify_busy_us);
    std::printf("%-8s %-8s %7s %10s %8s %12s %12s %6s\n", "image", "pass", "blocks", "transfers",
                "per blk", "modelled ms", "bound ms", "ratio");
    for (const std::int64_t length : {kSmallImage, kLargeImage}) {
        auto rig = BootloaderRig(timing, length);
        if (!rig) return;
        const std::int64_t blocks = Blocks(length);
        for (int pass = kErase; pass <= kVerify; ++pass) {
            const std::uint64_t start = rig->clock.PeekUs();
            const std::size_t before = rig->Transfers();
            if (RunPass(rig->blCtrl, pass) != 0) std::printf("(pass failed)\n");
            const double modelledUs = static_cast<double>(rig->clock.PeekUs() - start);
            const auto transfers = static_cast<std::int64_t>(rig->Transfers() - before);
            const double boundUs = static_cast<double>(transfers) * timing.transfer_us +
                                   HiddenBusyLimitUs(pass, timing, blocks, transfers);
            std::printf("%-8s %-8s %7lld %10lld %8.2f %12.1f %12.1f %6.2f\n",
                        length == kSmallImage ? "32 KiB" : "1 MiB", kPassNames[pass],
                        static_cast<long long>(blocks), static_cast<long long>(transfers),
                        static_cast<double>(transfers) / static_cast<double>(blocks),
                        modelledUs / 1000, boundUs / 1000, modelledUs / boundUs);
        }
        rig->blCtrl.CloseDevice();
    }
}

}  // namespace
}  // namespace tavelin

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    tavelin::PrintModelledTable();
    benchmark::Shutdown();
    return 0;
}
