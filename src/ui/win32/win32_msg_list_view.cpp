// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_msg_list_view.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "base/win32/wide_text.h"
#include "ui/win32/system_fonts.h"

namespace tavelin::ui::win32 {

namespace {

// Mirrors a message log in a two-column list view and lets the user copy or save its text. The log
// calls back with each range of new rows, which AppendRows adds at the end before scrolling there.
// List row numbers serve as log row numbers for colours and copying, so both must stay in the same
// order. Copying and saving take their text from the log, not from the list's cells.
constexpr int kColumnTime = 0;
constexpr int kColumnMessage = 1;
constexpr int kDefaultDpi = 96;
constexpr std::size_t kMaxPathChars = 32768;

void InsertColumn(HWND list, int index, const wchar_t* title, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(title);
    column.iSubItem = index;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
}

// Windows programs expect CR LF in text they paste or open.
std::wstring WindowsText(const std::string& lines) {
    std::wstring text;
    for (const wchar_t c : tavelin::win32::WideFromUtf8(lines)) {
        // "a\nb" becomes "a\r\nb".
        if (c == L'\n') text += L'\r';
        text += c;
    }
    return text;
}

}  // namespace

Win32MsgListView::Win32MsgListView(HWND list, myMsgList& log) : m_list(list), m_log(log) {
    // The callback holds this object's address, so the object must stay in place for as long as
    // the log can call it.
    m_log.Subscribe([this](std::size_t first, std::size_t count) { AppendRows(first, count); });
}

// A message column narrower than the list would cut long messages off in front of empty
// space: it takes the room the list has.
std::pair<int, int> Win32MsgListView::ColumnWidths(UINT dpi) const {
    const int timeWidth = ::MulDiv(kTimeColumnWidth, static_cast<int>(dpi), kDefaultDpi);
    RECT client{};
    ::GetClientRect(m_list, &client);
    // Room for a vertical scroll bar is set aside: a client width of 600 with a time column of 100
    // and a bar of 17 leaves 483.
    const int room = client.right - client.left - timeWidth - ::GetSystemMetrics(SM_CXVSCROLL);
    const int messageWidth = ::MulDiv(kMessageColumnWidth, static_cast<int>(dpi), kDefaultDpi);
    // In a narrow list the scaled default width wins, so the message column never shrinks below
    // it.
    return {timeWidth, std::max(messageWidth, room)};
}

void Win32MsgListView::InsertColumns(UINT dpi) {
    const auto [timeWidth, messageWidth] = ColumnWidths(dpi);
    InsertColumn(m_list, kColumnTime, L"Time", timeWidth);
    InsertColumn(m_list, kColumnMessage, L"Message", messageWidth);
}

// Starts from the unscaled widths each time, so repeated dpi changes do not pile up rounding
// errors.
void Win32MsgListView::ScaleColumns(UINT dpi) {
    const auto [timeWidth, messageWidth] = ColumnWidths(dpi);
    ::SendMessageW(m_list, LVM_SETCOLUMNWIDTH, kColumnTime, MAKELPARAM(timeWidth, 0));
    ::SendMessageW(m_list, LVM_SETCOLUMNWIDTH, kColumnMessage, MAKELPARAM(messageWidth, 0));
}

void Win32MsgListView::AppendRows(std::size_t first, std::size_t count) {
    for (std::size_t row = first; row < first + count; ++row) {
        const myMsgList::Row& source = m_log.Rows()[row];
        // These strings must outlive the messages below, which receive only pointers to them.
        std::wstring time = tavelin::win32::WideFromUtf8(source.time);
        std::wstring text = tavelin::win32::WideFromUtf8(source.text);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // One past the last row, so the new row goes to the end.
        item.iItem = RowCount();
        item.pszText = time.data();
        const auto index = static_cast<int>(
            ::SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMW cell{};
        cell.iSubItem = kColumnMessage;
        cell.pszText = text.data();
        ::SendMessageW(m_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&cell));
    }
    // Once per batch, after all its rows are in.
    ScrollToEnd();
}

// Scrolling by every row's height from wherever the view stands: the list stops at its last
// row, so the newest is in view even when the user had scrolled up.
void Win32MsgListView::ScrollToEnd() {
    RECT bounds{};
    // The message reads this field as the kind of rectangle wanted, then overwrites it with the
    // result.
    bounds.left = LVIR_BOUNDS;
    // Fails on an empty list, where there is nothing to scroll.
    if (!::SendMessageW(m_list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds))) return;
    // With 50 rows of 17 pixels the scroll asks for 850, at least the distance to the end from any
    // position.
    const int rowHeight = bounds.bottom - bounds.top;
    ::SendMessageW(m_list, LVM_SCROLL, 0, static_cast<LPARAM>(RowCount() * rowHeight));
}

LRESULT Win32MsgListView::OnCustomDraw(NMLVCUSTOMDRAW& draw) const {
    // Without this answer the list sends no notifications for single items, and the colours below
    // would not be applied.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    // The stage is a combination of bits, so all of them are compared, not just one.
    if ((draw.nmcd.dwDrawStage & CDDS_ITEMPREPAINT) == CDDS_ITEMPREPAINT) {
        const std::size_t row = draw.nmcd.dwItemSpec;
        // A row without a colour entry keeps the list's default colours.
        if (row < m_log.m_itemColors.size()) {
            draw.clrText = m_log.m_itemColors[row].text_color;
            draw.clrTextBk = m_log.m_itemColors[row].bk_color;
        }
    }
    return CDRF_DODEFAULT;
}

int Win32MsgListView::RowCount() const {
    return static_cast<int>(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
}

std::string Win32MsgListView::CellText(int row, int column) const {
    // Holds up to 1023 characters and the terminator; a longer cell text comes back shortened.
    std::array<wchar_t, 1024> buffer{};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const auto length = static_cast<std::size_t>(::SendMessageW(
        m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    return tavelin::win32::Utf8FromWide(std::wstring(buffer.data(), length));
}

std::vector<std::size_t> Win32MsgListView::SelectedRows() const {
    std::vector<std::size_t> rows;
    // The search begins after the given row, so -1 includes row 0. With rows 1 and 4 selected the
    // answers are 1, 4 and then -1, which ends the loop.
    int row = -1;
    while ((row = static_cast<int>(::SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                                  LVNI_SELECTED))) >= 0) {
        rows.push_back(static_cast<std::size_t>(row));
    }
    return rows;
}

void Win32MsgListView::ShowContextMenu(POINT screen) {
    if (screen.x == -1 && screen.y == -1) {  // from the keyboard
        RECT rect{};
        ::GetWindowRect(m_list, &rect);
        screen = {rect.left, rect.top};
    }
    HMENU menu = ::CreatePopupMenu();
    const UINT state = RowCount() > 0 ? MF_ENABLED : MF_GRAYED;
    ::AppendMenuW(menu, MF_STRING | state, kCommandCopy, L"Copy");
    ::AppendMenuW(menu, MF_STRING | state, kCommandSave, L"Save log as...");
    if (!m_entries.empty()) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Asked anew each time the menu opens.
        const UINT entryState = m_entries[i].enabled() ? MF_ENABLED : MF_GRAYED;
        ::AppendMenuW(menu, MF_STRING | entryState, kCommandFirstAdded + i,
                      m_entries[i].text.c_str());
    }
    // TPM_RETURNCMD hands back the chosen command instead of posting it to the list, and 0 when
    // the menu is dismissed.
    const auto command = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_list, nullptr));
    ::DestroyMenu(menu);
    if (command == kCommandCopy) Copy();
    if (command == kCommandSave) AskAndSave();
    // The first comparison keeps the unsigned subtraction from wrapping; the second command after
    // kCommandFirstAdded picks entry 1.
    if (command >= kCommandFirstAdded && command - kCommandFirstAdded < m_entries.size()) {
        m_entries[command - kCommandFirstAdded].choose();
    }
}

void Win32MsgListView::Copy() const {
    // Built before the clipboard is opened, so other programs are locked out only briefly.
    const std::wstring text = WindowsText(m_log.RowsText(SelectedRows()));
    // Fails while another window has the clipboard open; its contents then stay as they were.
    if (!::OpenClipboard(m_list)) return;
    ::EmptyClipboard();
    // The size counts the terminator CF_UNICODETEXT requires: two characters take 3 * 2 = 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
        ::GlobalUnlock(memory);
        // The clipboard owns the memory once it has taken it.
        if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

bool Win32MsgListView::SaveTo(const std::filesystem::path& file) const {
    // Binary, because WindowsText has already put in the CR; text mode would add a second one.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string text = tavelin::win32::Utf8FromWide(WindowsText(m_log.RowsText({})));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Forces buffered text out so that a late write error shows in the result; a failed open also
    // answers false.
    out.flush();
    return static_cast<bool>(out);
}

void Win32MsgListView::AskAndSave() {
    // Serves both ways: it carries the suggested name in and the chosen path out.
    std::wstring name(kMaxPathChars, L'\0');
    constexpr wchar_t kSuggested[] = L"tavelin-log.txt";
    std::copy(std::begin(kSuggested), std::end(kSuggested), name.begin());
    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = ::GetParent(m_list);
    // Pairs of label and pattern; the literal's own terminator supplies the second null that ends
    // the list.
    request.lpstrFilter = L"Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    request.lpstrFile = name.data();
    request.nMaxFile = static_cast<DWORD>(name.size());
    request.lpstrTitle = L"Save log as";
    request.lpstrDefExt = L"txt";
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory.
    request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // Cancelling and a dialog error both end here without a message.
    if (!::GetSaveFileNameW(&request)) return;
    // c_str() stops at the first null, leaving out the unused rest of the buffer.
    const std::filesystem::path file(name.c_str());
    if (SaveTo(file)) return;
    const std::wstring message = L"The log could not be written to " + file.wstring() + L".";
    ::MessageBoxW(request.hwndOwner, message.c_str(), L"Save log as", MB_OK | MB_ICONWARNING);
}

}  // namespace tavelin::ui::win32
