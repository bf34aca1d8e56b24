// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_progress_bar.h"

#include <commctrl.h>

namespace tavelin::ui::win32 {

namespace {

constexpr int kLargest16BitLimit = 0xFFFF;

}  // namespace

void Win32ProgressBar::SetRange(int minimum, int maximum) {
    if (minimum >= 0 && maximum >= 0 && minimum <= kLargest16BitLimit &&
        maximum <= kLargest16BitLimit) {
        ::SendMessageW(m_bar, PBM_SETRANGE, 0, MAKELPARAM(minimum, maximum));
    } else {
        ::SendMessageW(m_bar, PBM_SETRANGE32, static_cast<WPARAM>(minimum),
                       static_cast<LPARAM>(maximum));
    }
}

void Win32ProgressBar::SetStep(int step) {
    ::SendMessageW(m_bar, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void Win32ProgressBar::StepIt() {
    ::SendMessageW(m_bar, PBM_STEPIT, 0, 0);
}

void Win32ProgressBar::SetPos(int position) {
    ::SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

}  // namespace tavelin::ui::win32
