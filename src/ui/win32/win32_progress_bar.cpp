// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_progress_bar.h"

#include <commctrl.h>

namespace tavelin::ui::win32 {

namespace {

constexpr int kLargest16BitLimit = 0xFFFF;

}  // namespace

Win32ProgressBar::~Win32ProgressBar() {
    if (m_heldBack && ::IsWindow(m_bar)) RepaintHeldBack();
}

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
    // The timer is set once per held-back stretch: setting it at every step would push it
    // back for as long as the steps come.
    if (!m_heldBack && ::SetTimer(m_bar, TimerId(), kRepaintIntervalMs, &OnRepaintTimer) != 0) {
        ::SendMessageW(m_bar, WM_SETREDRAW, FALSE, 0);
        m_heldBack = true;
    }
    ::SendMessageW(m_bar, PBM_STEPIT, 0, 0);
}

void Win32ProgressBar::SetPos(int position) {
    ::SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32ProgressBar::RepaintHeldBack() {
    if (!m_heldBack) return;
    m_heldBack = false;
    ::KillTimer(m_bar, TimerId());
    ::SendMessageW(m_bar, WM_SETREDRAW, TRUE, 0);
    // The steps' own invalidations were dropped while redrawing was off.
    ::RedrawWindow(m_bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CALLBACK Win32ProgressBar::OnRepaintTimer(HWND, UINT, UINT_PTR id, DWORD) {
    reinterpret_cast<Win32ProgressBar*>(id)->RepaintHeldBack();
}

}  // namespace tavelin::ui::win32
