// SPDX-License-Identifier: Apache-2.0
// The progress bar wrapper on a real control: every step reaches it, and its repaint, held
// back while steps come, always comes back.
#include "ui/win32/win32_progress_bar.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

namespace tavelin::ui::win32 {
namespace {

constexpr int kStep = 128;

// A shown window with one progress bar, as the dialog's.
class BarWindow {
  public:
    BarWindow() {
        m_top = ::CreateWindowExW(0, L"#32770", L"bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                  420, 120, nullptr, nullptr, nullptr, nullptr);
        m_bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10,
                                  40, 380, 14, m_top, nullptr, nullptr, nullptr);
        ::UpdateWindow(m_top);
    }
    ~BarWindow() { ::DestroyWindow(m_top); }
    BarWindow(const BarWindow&) = delete;
    BarWindow& operator=(const BarWindow&) = delete;

    [[nodiscard]] HWND Bar() const { return m_bar; }
    [[nodiscard]] LRESULT Position() const { return ::SendMessageW(m_bar, PBM_GETPOS, 0, 0); }
    // Shown, and nothing of it left to paint.
    [[nodiscard]] bool ShowsItsState() const {
        return ::IsWindowVisible(m_bar) && !::GetUpdateRect(m_bar, nullptr, FALSE);
    }

  private:
    HWND m_top = nullptr;
    HWND m_bar = nullptr;
};

void Start(Win32ProgressBar& bar, int maximum) {
    bar.SetRange(0, maximum);
    bar.SetStep(kStep);
}

TEST(Win32ProgressBar, EveryStepReachesTheControl) {
    BarWindow window;
    ASSERT_NE(window.Bar(), nullptr);
    Win32ProgressBar bar(window.Bar());
    // Above 16 bits, as a large image's byte count is.
    constexpr int kSteps = 700;
    Start(bar, kSteps * kStep);
    for (int step = 1; step <= kSteps; ++step) {
        bar.StepIt();
        ASSERT_EQ(window.Position(), step * kStep) << "after step " << step;
    }
    bar.SetPos(5);
    EXPECT_EQ(window.Position(), 5);
}

TEST(Win32ProgressBar, HeldBackRepaintComesBack) {
    struct Row {
        const char* name;
        void (*end)(std::unique_ptr<Win32ProgressBar>&);
    };
    const Row rows[] = {
        {"repainted", [](std::unique_ptr<Win32ProgressBar>& bar) { bar->RepaintHeldBack(); }},
        {"wrapper gone", [](std::unique_ptr<Win32ProgressBar>& bar) { bar.reset(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BarWindow window;
        auto bar = std::make_unique<Win32ProgressBar>(window.Bar());
        Start(*bar, 100 * kStep);
        for (int step = 0; step < 10; ++step) bar->StepIt();
        ASSERT_TRUE(bar->IsRepaintHeldBack());
        row.end(bar);
        EXPECT_TRUE(window.ShowsItsState());
        EXPECT_EQ(window.Position(), 10 * kStep);
    }
}

// The timer repaints it once messages are handled, whoever handles them.
TEST(Win32ProgressBar, HeldBackRepaintComesBackThroughTheMessageLoop) {
    BarWindow window;
    Win32ProgressBar bar(window.Bar());
    Start(bar, 100 * kStep);
    bar.StepIt();
    ASSERT_TRUE(bar.IsRepaintHeldBack());
    // Far beyond the timer's interval: only a timer that never fires runs out of it.
    const ULONGLONG deadline = ::GetTickCount64() + 20'000;
    while (bar.IsRepaintHeldBack() && ::GetTickCount64() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    EXPECT_FALSE(bar.IsRepaintHeldBack());
    EXPECT_TRUE(window.ShowsItsState());
    // The next steps hold it back again.
    bar.StepIt();
    EXPECT_TRUE(bar.IsRepaintHeldBack());
    EXPECT_EQ(window.Position(), 2 * kStep);
}

}  // namespace
}  // namespace tavelin::ui::win32
