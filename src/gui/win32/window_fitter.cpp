// SPDX-License-Identifier: Apache-2.0
#include "gui/win32/window_fitter.h"

#include <string>
#include <string_view>

#include "base/win32/wide_text.h"
#include "ui/win32/system_fonts.h"
#include "win32res/resource_ids.h"

namespace tavelin::gui::win32 {

namespace {

namespace Main = dialog_geometry::templates::main_dialog;

constexpr int kTemplatePoints = 16;  // the template's font size
constexpr int kPointsPerInch = 72;
// The dialog manager's base units: the average width of the letters, the cell height.
constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLettersPerCase = 26;
constexpr std::wstring_view kPathLabel = L"Bin File Path:";

struct NamedId {
    std::string_view name;
    int id;
};
constexpr NamedId kIds[] = {
    {"IDOK", IDOK},
    {"IDCANCEL", IDCANCEL},
    {"IDC_MSG_LIST", IDC_MSG_LIST},
    {"IDC_SCAN_DEVICE", IDC_SCAN_DEVICE},
    {"IDC_DEVICE_LIST", IDC_DEVICE_LIST},
    {"IDC_BROWSE", IDC_BROWSE},
    {"IDC_START_UPDATE", IDC_START_UPDATE},
    {"IDC_BIN_PATH", IDC_BIN_PATH},
    {"IDC_FW_VERSION", IDC_FW_VERSION},
    {"IDC_PROGRESS", IDC_PROGRESS},
    {"IDC_BUILTIN_BIN", IDC_BUILTIN_BIN},
};

// A static without an identifier is found by its text.
HWND ControlWindow(HWND dialog, const dialog_geometry::templates::Control& control) {
    for (const NamedId& named : kIds)
        if (named.name == control.id) return ::GetDlgItem(dialog, named.id);
    const std::wstring text = tavelin::win32::WideFromUtf8(std::string(control.text));
    return ::FindWindowExW(dialog, nullptr, L"Static", text.c_str());
}

dialog_geometry::Rect FromRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

dialog_geometry::Rect WorkArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    return FromRect(info.rcWork);
}

int TextWidth(HDC dc, std::wstring_view text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Windows 10 1703 on scales a dialog's fonts and controls itself when its dpi changes; the
// layout here would then be done twice, differently. Looked up at run time (older Windows,
// Wine: nothing to turn off).
void TurnOffSystemDialogScaling(HWND dialog) {
    using DialogFn = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
    using ControlFn = BOOL(WINAPI*)(HWND, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS,
                                    DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS);
    HMODULE user = ::GetModuleHandleW(L"user32.dll");
    const auto forDialog = reinterpret_cast<DialogFn>(
        reinterpret_cast<void*>(::GetProcAddress(user, "SetDialogDpiChangeBehavior")));
    const auto forControl = reinterpret_cast<ControlFn>(
        reinterpret_cast<void*>(::GetProcAddress(user, "SetDialogControlDpiChangeBehavior")));
    if (forDialog != nullptr) (void)forDialog(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
    if (forControl == nullptr) return;
    const auto off = static_cast<DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS>(DCDC_DISABLE_FONT_UPDATE |
                                                                      DCDC_DISABLE_RELAYOUT);
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        (void)forControl(child, off, off);
}

}  // namespace

WindowFitter::WindowFitter(HWND dialog)
    : m_dialog(dialog), m_fontDpi(ui::win32::MonitorDpi(dialog)), m_monitorDpi(m_fontDpi) {
    for (const dialog_geometry::templates::Control& control : Main::kControls)
        m_controls.push_back(ControlWindow(dialog, control));
    m_pathLabel = ControlWindow(dialog, Main::kBinPathLabel);
    const auto font = reinterpret_cast<HFONT>(
        ::SendMessageW(::GetDlgItem(dialog, IDC_SCAN_DEVICE), WM_GETFONT, 0, 0));
    ::GetObjectW(font, sizeof(m_templateFont), &m_templateFont);
    TurnOffSystemDialogScaling(dialog);
    m_metrics = Measure(static_cast<int>(m_fontDpi));
}

void WindowFitter::FitToMonitor() {
    Fit(m_monitorDpi, ::MonitorFromWindow(m_dialog, MONITOR_DEFAULTTONEAREST), std::nullopt);
}

void WindowFitter::OnDpiChanged(UINT dpi, const RECT& suggested) {
    m_monitorDpi = dpi;
    Fit(dpi, ::MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), FromRect(suggested));
}

void WindowFitter::Fit(UINT monitorDpi, HMONITOR monitor,
                       const std::optional<dialog_geometry::Rect>& suggested) {
    const dialog_geometry::Frame frame = FrameAt(monitorDpi);
    const dialog_geometry::MainDialogFit fit =
        dialog_geometry::FitMainDialog(static_cast<int>(monitorDpi), frame, WorkArea(monitor),
                                       suggested, [this](int dpi) { return Measure(dpi); });
    UseFontFor(fit.dpi);
    m_metrics = fit.metrics;
    const dialog_geometry::Rect& outer = fit.placement.frame;
    m_placing = true;
    ::SetWindowPos(m_dialog, nullptr, outer.left, outer.top, outer.width, outer.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    m_placing = false;
    OnSize();
    ::InvalidateRect(m_dialog, nullptr, TRUE);
}

void WindowFitter::OnSize() {
    if (m_placing || ::IsIconic(m_dialog)) return;
    RECT client{};
    ::GetClientRect(m_dialog, &client);
    LayOut({client.right - client.left, client.bottom - client.top});
}

void WindowFitter::OnGetMinMaxInfo(MINMAXINFO& info) const {
    const dialog_geometry::Size least = dialog_geometry::MinimumClient(m_metrics);
    const dialog_geometry::Frame frame = FrameAt(m_monitorDpi);
    info.ptMinTrackSize = {least.width + frame.Width(), least.height + frame.Height()};
}

// The font made for another dpi is measured as the dialog manager measures its own; the
// dialog manager's own font by the dialog's units themselves, so that where the window fits
// the controls stay exactly where the dialog manager put them.
dialog_geometry::DialogMetrics WindowFitter::Measure(int dpi) const {
    const bool current = dpi == static_cast<int>(m_fontDpi);
    ui::win32::UniqueFont made;
    HFONT font =
        current ? reinterpret_cast<HFONT>(::SendMessageW(m_pathLabel, WM_GETFONT, 0, 0)) : nullptr;
    if (font == nullptr) {
        LOGFONTW description = m_templateFont;
        description.lfHeight = -::MulDiv(kTemplatePoints, dpi, kPointsPerInch);
        made = ui::win32::UniqueFont(::CreateFontIndirectW(&description));
        font = made.Get();
    }
    const ui::win32::WindowDc dc(nullptr);
    const ui::win32::SelectedObject selected(dc.Get(), font);
    dialog_geometry::DialogMetrics metrics;
    metrics.pathLabelTextWidth = TextWidth(dc.Get(), kPathLabel);
    if (current && !m_font) {
        RECT units{0, 0, 4, 8};
        ::MapDialogRect(m_dialog, &units);
        metrics.units.x = units.right;
        metrics.units.y = units.bottom;
        return metrics;
    }
    TEXTMETRICW text{};
    ::GetTextMetricsW(dc.Get(), &text);
    metrics.units.x = (TextWidth(dc.Get(), kAlphabet) / kLettersPerCase + 1) / 2;
    metrics.units.y = text.tmHeight;
    return metrics;
}

dialog_geometry::Frame WindowFitter::FrameAt(UINT dpi) const {
    using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const auto style = static_cast<DWORD>(::GetWindowLongW(m_dialog, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(::GetWindowLongW(m_dialog, GWL_EXSTYLE));
    RECT rect{0, 0, 0, 0};
    if (adjustForDpi != nullptr)
        (void)adjustForDpi(&rect, style, FALSE, exStyle, dpi);
    else
        (void)::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return {-rect.left, -rect.top, rect.right, rect.bottom};
}

// Every control but the log, whose font is its owner's, writes in the font for `dpi`.
void WindowFitter::UseFontFor(int dpi) {
    if (dpi == static_cast<int>(m_fontDpi)) return;
    LOGFONTW description = m_templateFont;
    description.lfHeight = -::MulDiv(kTemplatePoints, dpi, kPointsPerInch);
    ui::win32::UniqueFont font(::CreateFontIndirectW(&description));
    if (!font) return;
    HWND log = ::GetDlgItem(m_dialog, IDC_MSG_LIST);
    for (HWND control : m_controls)
        if (control != nullptr && control != log)
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    m_font = std::move(font);  // the old one only now, when no control uses it any more
    m_fontDpi = static_cast<UINT>(dpi);
}

void WindowFitter::LayOut(dialog_geometry::Size client) {
    const std::vector<dialog_geometry::PlacedControl> placed =
        dialog_geometry::LayOutMainDialog(m_metrics, client);
    for (std::size_t i = 0; i < placed.size() && i < m_controls.size(); ++i) {
        if (m_controls[i] == nullptr) continue;
        const dialog_geometry::Rect& rect = placed[i].rect;
        ::SetWindowPos(m_controls[i], nullptr, rect.left, rect.top, rect.width,
                       placed[i].windowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace tavelin::gui::win32
