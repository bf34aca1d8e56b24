// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <vector>

#include "dialog_geometry/main_dialog_fit.h"
#include "ui/win32/unique_gdi.h"

namespace tavelin::gui::win32 {

// Keeps the main window of template 102 on its monitor's work area at its monitor's scale:
// centred when it opens, no larger than the work area (the fields and the log give way, and
// on a small screen at a large scale the fonts are made for a lower dpi), and laid out again
// when it moves to a monitor of another scale or is resized. The log's own font and columns
// are its owner's, made for FontDpi().
class WindowFitter {
  public:
    // The dialog's controls as the dialog manager made them from the template.
    explicit WindowFitter(HWND dialog);
    WindowFitter(const WindowFitter&) = delete;
    WindowFitter& operator=(const WindowFitter&) = delete;

    void FitToMonitor();
    // WM_DPICHANGED: `suggested` is the frame the system proposes on the new monitor.
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    // WM_SIZE: the controls follow the client area (up to the template's size).
    void OnSize();
    void OnGetMinMaxInfo(MINMAXINFO& info) const;
    // The dpi the dialog's fonts are made for.
    [[nodiscard]] UINT FontDpi() const { return m_fontDpi; }

  private:
    [[nodiscard]] dialog_geometry::DialogMetrics Measure(int dpi) const;
    [[nodiscard]] dialog_geometry::Frame FrameAt(UINT dpi) const;
    void Fit(UINT monitorDpi, HMONITOR monitor,
             const std::optional<dialog_geometry::Rect>& suggested);
    void UseFontFor(int dpi);
    void LayOut(dialog_geometry::Size client);

    HWND m_dialog;
    std::vector<HWND> m_controls;  // in the order of the template table
    HWND m_pathLabel = nullptr;
    LOGFONTW m_templateFont{};
    ui::win32::UniqueFont m_font;  // once the dialog manager's font is replaced
    UINT m_fontDpi;
    UINT m_monitorDpi;
    dialog_geometry::DialogMetrics m_metrics;
    bool m_placing = false;  // our own moves lay out once, at their end
};

}  // namespace tavelin::gui::win32
