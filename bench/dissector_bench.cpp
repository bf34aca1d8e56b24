// SPDX-License-Identifier: Apache-2.0
// tshark over the capture of a simulated update, without and with the Wireshark dissector, in
// one pass and with -2. Each iteration runs both as child processes; the counters give the
// dissector's cost as the ratio of their CPU times (wall times follow the machine's load) and
// the peak resident size of each child, from wait4. tshark prints its packet list to
// /dev/null, the form that costs the dissector most (its tree is skipped, its column is not).
//   tavelin-dissector-bench [--benchmark_filter=...]
// Captures are made once per image size with tavelin-cli --simulate, in the temp directory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
constexpr std::size_t kApplicationStart = 0x1800;

struct ChildRun {
    bool ran = false;  // started and exited 0
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double maxRssMiB = 0;
};

// Runs argv with stdin, stdout and stderr on /dev/null.
ChildRun Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    ChildRun run;
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.maxRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return run;
}

bool TsharkInstalled() {
    return Run({"tshark", "-v"}).ran;
}

// An image the simulated controller takes: erased below the application, a pattern above.
void WriteImage(const std::filesystem::path& path, std::int64_t length) {
    tavelin::testing::ImageBuilder(static_cast<std::size_t>(length))
        .Fill(tavelin::testing::DistinctBytes(), kApplicationStart)
        .Identity(tavelin::IdentityBlock{{0xE0, 0x01, 0x02, 0xC2, 0x13}})
        .WriteTo(path);
}

// The capture of a simulated update of an image of `mib` MiB; empty when it could not be made.
std::filesystem::path Capture(std::int64_t mib) {
    static std::map<std::int64_t, std::filesystem::path> made;
    if (const auto found = made.find(mib); found != made.end()) return found->second;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "tavelin-dissector-bench-" + std::to_string(mib);
    const auto image = dir / (stem + ".bin");
    const auto scenario = dir / (stem + ".json");
    const auto capture = dir / (stem + ".pcap");
    WriteImage(image, mib * kMiB);
    std::ofstream(scenario) << R"({"timing": {"transfer_us": 0, "reenumerate_ms": 0,
        "busy_us": {"erase": 0, "program": 0, "verify": 0}}, "clock": "virtual",
        "devices": [{"mode": "application", "identity": "E0 01 02 C2 12",
                     "flash_size": 16777216}]})";
    std::filesystem::remove(capture);
    const bool made_it = Run({TAVELIN_CLI, "--simulate", scenario.string(), "--capture",
                              capture.string(), "update", image.string()})
                             .ran;
    std::filesystem::remove(image);
    std::filesystem::remove(scenario);
    return made[mib] = made_it ? capture : std::filesystem::path{};
}

// state.range(0): image size in MiB; state.range(1): 2 for tshark's two passes (-2), else 1.
void BM_TsharkWithDissector(benchmark::State& state) {
    if (!TsharkInstalled()) {
        state.SkipWithError("tshark is not installed (tools/install-deps.sh); nothing to measure");
        return;
    }
    const auto capture = Capture(state.range(0));
    if (capture.empty()) {
        state.SkipWithError("tavelin-cli could not make the capture of a simulated update");
        return;
    }
    std::vector<std::string> without = {"tshark", "-r", capture.string()};
    if (state.range(1) == 2) without.emplace_back("-2");
    std::vector<std::string> with = without;
    with.insert(with.end(), {"-X", std::string("lua_script:") + TAVELIN_DISSECTOR});

    ChildRun bestWithout{false, 1e9, 1e9, 0};
    ChildRun bestWith{false, 1e9, 1e9, 0};
    for (auto _ : state) {
        const ChildRun plain = Run(without);
        const ChildRun dissected = Run(with);
        if (!plain.ran || !dissected.ran) {
            state.SkipWithError("tshark failed on the capture");
            return;
        }
        // The least of each: the runs the machine's other work disturbed least.
        if (plain.cpuSeconds < bestWithout.cpuSeconds) bestWithout = plain;
        if (dissected.cpuSeconds < bestWith.cpuSeconds) bestWith = dissected;
    }
    state.counters["capture_MB"] = static_cast<double>(std::filesystem::file_size(capture)) / 1e6;
    state.counters["cpu_s_without"] = bestWithout.cpuSeconds;
    state.counters["cpu_s_with"] = bestWith.cpuSeconds;
    state.counters["time_ratio"] = bestWith.cpuSeconds / bestWithout.cpuSeconds;
    state.counters["wall_ratio"] = bestWith.wallSeconds / bestWithout.wallSeconds;
    state.counters["rss_MiB_without"] = bestWithout.maxRssMiB;
    state.counters["rss_MiB_with"] = bestWith.maxRssMiB;
    state.counters["rss_MiB_added"] = bestWith.maxRssMiB - bestWithout.maxRssMiB;
}

BENCHMARK(BM_TsharkWithDissector)
    ->ArgNames({"MiB", "passes"})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TsharkWithDissector)
    ->ArgNames({"MiB", "passes"})
    ->Args({16, 1})
    ->Args({16, 2})
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
