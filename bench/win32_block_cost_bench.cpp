// SPDX-License-Identifier: Apache-2.0
// What the window adds to each block of a flash pass on Windows: the progress bar's step and
// the look at the message queue, each timed over the steps of a 1 MiB image on a shown bar.
// Google Benchmark has no mingw-w64 build among the packages the Windows builds install, so
// this is a plain program, built for Windows only and run by hand:
//   cmake/wine-run.sh PREFIX build/win64-release/bench/tavelin-win32-block-cost-bench.exe
// (under xvfb-run without a display). tools/time-windows-update.sh times whole updates.

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "ui/win32/win32_message_pump.h"
#include "ui/win32/win32_progress_bar.h"

namespace {

constexpr int kBlockSize = 128;
constexpr int kBlocks = (1024 * 1024 - 0x1800) / kBlockSize;

double Seconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Lets the window show itself and settle, so no start-up paint is counted.
void Settle() {
    for (int round = 0; round < 20; ++round) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::Sleep(10);
    }
}

struct Window {
    Window() {
        top = ::CreateWindowExW(0, L"#32770", L"block cost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 720, 200, nullptr, nullptr, nullptr, nullptr);
        bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 120,
                                686, 14, top, nullptr, nullptr, nullptr);
        ::SendMessageW(bar, PBM_SETRANGE32, 0, kBlocks * kBlockSize);
        ::SendMessageW(bar, PBM_SETSTEP, kBlockSize, 0);
        Settle();
    }
    ~Window() { ::DestroyWindow(top); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    HWND top;
    HWND bar;
};

// Microseconds per block of `perBlock`, once per block of the image, on a fresh window.
void Time(const char* name, const std::function<std::function<void()>(Window&)>& setUp) {
    Window window;
    const std::function<void()> perBlock = setUp(window);
    const double start = Seconds();
    for (int block = 0; block < kBlocks; ++block) perBlock();
    const double seconds = Seconds() - start;
    std::printf("%-44s %8.1f us a block  (%d blocks, %.2f s)\n", name, seconds * 1e6 / kBlocks,
                kBlocks, seconds);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    (void)::InitCommonControlsEx(&classes);
    using tavelin::ui::win32::Win32ProgressBar;
    auto pump = std::make_shared<tavelin::ui::win32::Win32MessagePump>();

    Time("PBM_STEPIT sent as it is (the control alone)",
         [](Window& w) { return [bar = w.bar] { ::SendMessageW(bar, PBM_STEPIT, 0, 0); }; });
    Time("Win32ProgressBar::StepIt", [](Window& w) {
        auto bar = std::make_shared<Win32ProgressBar>(w.bar);
        return [bar] { bar->StepIt(); };
    });
    Time("Win32MessagePump::PumpOne", [pump](Window&) { return [pump] { pump->PumpOne(); }; });
    Time("both, as a pass's block in the window", [pump](Window& w) {
        auto bar = std::make_shared<Win32ProgressBar>(w.bar);
        return [bar, pump] {
            pump->PumpOne();
            bar->StepIt();
        };
    });
    return 0;
}
