// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include "base/progress_bar.h"

namespace tavelin::ui::win32 {

// The dialog's progress bar, moved by the flash passes through the bar's own messages.
class Win32ProgressBar final : public ProgressBar {
  public:
    explicit Win32ProgressBar(HWND bar) : m_bar(bar) {}
    // PBM_SETRANGE carries 16-bit limits; a larger image (its blocks counted in bytes) would
    // wrap, so such a range goes through PBM_SETRANGE32.
    void SetRange(int minimum, int maximum) override;
    void SetStep(int step) override;
    void StepIt() override;
    void SetPos(int position) override;

  private:
    HWND m_bar;
};

}  // namespace tavelin::ui::win32
