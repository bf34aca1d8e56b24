// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_button.h"

namespace tavelin::ui::win32 {

// Passes the enabled state to the native control and reads it back, keeping no copy.
void Win32Button::EnableWindow(bool enable) {
    ::EnableWindow(m_button, enable ? TRUE : FALSE);
}

bool Win32Button::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_button) != FALSE;
}

}  // namespace tavelin::ui::win32
