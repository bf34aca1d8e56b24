// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include "base/progress_bar.h"

namespace tavelin::ui::win32 {

// The dialog's progress bar, moved by the flash passes through the bar's own messages.
//
// The control repaints itself, synchronously, at every step; under Wine that costs about a
// millisecond, more than the block it stands for. So while steps come, the bar's redrawing is
// off and a timer repaints it at most every kRepaintIntervalMs: the control still gets every
// step, and it shows the position it holds once the timer's message is handled (the passes
// handle messages between blocks, the dialog's loop after them). Five repaints a second lose
// nothing to see: a large image's bar moves a few pixels a second, a small one's pass is over
// within a second.
class Win32ProgressBar final : public ProgressBar {
  public:
    static constexpr UINT kRepaintIntervalMs = 200;

    explicit Win32ProgressBar(HWND bar) : m_bar(bar) {}
    ~Win32ProgressBar() override;
    Win32ProgressBar(const Win32ProgressBar&) = delete;
    Win32ProgressBar& operator=(const Win32ProgressBar&) = delete;

    // PBM_SETRANGE carries 16-bit limits; a larger image (its blocks counted in bytes) would
    // wrap, so such a range goes through PBM_SETRANGE32.
    void SetRange(int minimum, int maximum) override;
    void SetStep(int step) override;
    void StepIt() override;
    void SetPos(int position) override;

    // Turns the bar's redrawing back on and repaints it now: what the timer does. A no-op
    // unless steps have held the repaint back.
    void RepaintHeldBack();
    [[nodiscard]] bool IsRepaintHeldBack() const { return m_heldBack; }

  private:
    static void CALLBACK OnRepaintTimer(HWND bar, UINT, UINT_PTR id, DWORD);
    [[nodiscard]] UINT_PTR TimerId() const { return reinterpret_cast<UINT_PTR>(this); }

    HWND m_bar;
    bool m_heldBack = false;
};

}  // namespace tavelin::ui::win32
