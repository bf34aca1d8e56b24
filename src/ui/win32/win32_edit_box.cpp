// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_edit_box.h"

#include "base/win32/wide_text.h"

namespace tavelin::ui::win32 {

// Moves text, focus, selection and scrolling between callers and a native edit control, converting
// UTF-8 to UTF-16 and back; the control holds the state.
std::string WindowTextUtf8(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    // One extra place for the terminator, which GetWindowTextW writes but does not count.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    // The copied count decides, since the reported length may exceed the real text; 0 covers empty
    // text and failure alike.
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return tavelin::win32::Utf8FromWide(text);
}

void Win32EditBox::SetWindowText(std::string_view text) {
    ::SetWindowTextW(m_edit, tavelin::win32::WideFromUtf8(text).c_str());
}

std::string Win32EditBox::GetWindowText() const {
    return WindowTextUtf8(m_edit);
}

void Win32EditBox::SetFocus() {
    ::SetFocus(m_edit);
}

// EM_SETSEL counts UTF-16 units; an end of -1 already means "to the end" there.
void Win32EditBox::SetSel(int start, int end) {
    ::SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void Win32EditBox::ScrollCaret() {
    ::SendMessageW(m_edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace tavelin::ui::win32
