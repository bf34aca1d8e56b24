// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/my_msg_list.h"

namespace tavelin::ui::win32 {

// Shows a myMsgList in a report list view of a dialog: appends a row for every row the log
// gains and scrolls the newest into view, paints each row in its recorded colours (the
// dialog reflects the list's NM_CUSTOMDRAW here), and offers "Copy" and "Save log as..." on
// a right click, and what the owner adds. The log must outlive the view.
class Win32MsgListView {
  public:
    static constexpr int kTimeColumnWidth = 120;
    static constexpr int kMessageColumnWidth = 880;
    enum MenuCommand : UINT { kCommandCopy = 1, kCommandSave = 2, kCommandFirstAdded = 3 };

    // An entry of the right-click menu after the view's own, asked whether it is enabled each
    // time the menu opens.
    struct MenuEntry {
        std::wstring text;
        std::function<bool()> enabled;
        std::function<void()> choose;
    };

    Win32MsgListView(HWND list, myMsgList& log);
    Win32MsgListView(const Win32MsgListView&) = delete;
    Win32MsgListView& operator=(const Win32MsgListView&) = delete;

    // "Time" and "Message", left-aligned; widths in pixels at 96 dpi, scaled to `dpi`.
    void InsertColumns(UINT dpi);
    // The columns' widths for another dpi, or for the list's new width.
    void ScaleColumns(UINT dpi);
    // The answer to the list's custom-draw notification.
    [[nodiscard]] LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw) const;
    // Appended after a separator that follows "Save log as...".
    void AddMenuEntry(MenuEntry entry) { m_entries.push_back(std::move(entry)); }
    // The right-click menu at a point on the screen (keyboard: under the list's corner).
    void ShowContextMenu(POINT screen);
    void Copy() const;
    // Asks for a file and writes the whole log to it; a failure is said in a box.
    void AskAndSave();
    [[nodiscard]] bool SaveTo(const std::filesystem::path& file) const;

    [[nodiscard]] HWND Window() const { return m_list; }
    [[nodiscard]] int RowCount() const;
    [[nodiscard]] std::string CellText(int row, int column) const;
    [[nodiscard]] std::vector<std::size_t> SelectedRows() const;

  private:
    [[nodiscard]] std::pair<int, int> ColumnWidths(UINT dpi) const;
    void AppendRows(std::size_t first, std::size_t count);
    void ScrollToEnd();

    HWND m_list;
    myMsgList& m_log;
    std::vector<MenuEntry> m_entries;
};

}  // namespace tavelin::ui::win32
