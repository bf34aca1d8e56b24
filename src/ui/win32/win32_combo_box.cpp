// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_combo_box.h"

#include "base/win32/wide_text.h"

namespace tavelin::ui::win32 {

// Turns each call into a message to the native combo box, which holds all the state, and converts
// texts between UTF-8 and UTF-16 on the way.
void Win32ComboBox::ResetContent() {
    (void)Send(CB_RESETCONTENT);
}

int Win32ComboBox::AddString(std::string_view text) {
    const std::wstring wide = tavelin::win32::WideFromUtf8(text);
    // The answer is the new entry's position, which SetItemData takes, or a negative error code.
    return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

void Win32ComboBox::SetItemData(int position, std::uint32_t data) {
    (void)Send(CB_SETITEMDATA, static_cast<WPARAM>(position), static_cast<LPARAM>(data));
}

std::uint32_t Win32ComboBox::GetItemData(int position) const {
    // With three entries, -1 and 3 both stop here. A failed count of -1 rejects every position
    // too.
    if (position < 0 || position >= GetCount()) return kNoItemData;
    return static_cast<std::uint32_t>(Send(CB_GETITEMDATA, static_cast<WPARAM>(position)));
}

int Win32ComboBox::GetCurSel() const {
    return static_cast<int>(Send(CB_GETCURSEL));  // CB_ERR is -1: nothing selected
}

void Win32ComboBox::SetCurSel(int position) {
    (void)Send(CB_SETCURSEL, static_cast<WPARAM>(position));
}

int Win32ComboBox::GetCount() const {
    return static_cast<int>(Send(CB_GETCOUNT));
}

std::string Win32ComboBox::GetLBText(int position) const {
    const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(position));
    if (length == CB_ERR) return {};
    // The length leaves out the terminator that CB_GETLBTEXT also writes: "abc" answers 3 and
    // needs 4.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        Send(CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
    // Cuts off the terminator; a failed copy gives an empty text.
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return tavelin::win32::Utf8FromWide(text);
}

void Win32ComboBox::EnableWindow(bool enable) {
    ::EnableWindow(m_combo, enable ? TRUE : FALSE);
}

bool Win32ComboBox::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_combo) != FALSE;
}

}  // namespace tavelin::ui::win32
