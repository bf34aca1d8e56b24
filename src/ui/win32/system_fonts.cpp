// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/system_fonts.h"

#include <cstdlib>

namespace tavelin::ui::win32 {

namespace {

// Reads the system's message font and builds fonts and pixel sizes for a window's dpi. WindowDpi
// answers 0 when it knows no dpi for the window, and its callers then settle for 96 dpi or the
// screen's value. CreatePointFont asks the window's device context instead, because its height
// must be in that context's logical units. Fonts are handed out as UniqueFont, so the caller owns
// them.
constexpr int kKaiHeight = 28;
constexpr int kTenthsPerInch = 720;
constexpr int kDefaultDpi = 96;

// The monitor's dpi where Windows knows it per window (Windows 10 1607 on), else 0. Looked up
// at run time, so that the program still starts on an older Windows, at 96 dpi.
UINT WindowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The static keeps the first lookup's result, a null one included, for the rest of the run.
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpi != nullptr && window != nullptr ? getDpi(window) : 0;
}

}  // namespace

LOGFONTW MessageFontDescription() {
    NONCLIENTMETRICSW metrics{};
    // The call needs the structure's size filled in beforehand.
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0) != FALSE)
        return metrics.lfMessageFont;
    LOGFONTW fallback{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(fallback), &fallback);
    return fallback;
}

UniqueFont CreateMessageFont() {
    const LOGFONTW description = MessageFontDescription();
    return UniqueFont(::CreateFontIndirectW(&description));
}

int ScaleForDpi(HWND window, int pixels) {
    const UINT dpi = WindowDpi(window);
    return dpi == 0 ? pixels : ::MulDiv(pixels, static_cast<int>(dpi), kDefaultDpi);
}

UINT MonitorDpi(HWND window) {
    const UINT dpi = WindowDpi(window);
    if (dpi != 0) return dpi;
    const WindowDc dc(nullptr);
    return static_cast<UINT>(::GetDeviceCaps(dc.Get(), LOGPIXELSY));
}

UniqueFont CreateKaiFont(HWND window) {
    const UINT dpi = WindowDpi(window);
    return CreateKaiFontForDpi(dpi == 0 ? kDefaultDpi : dpi);
}

UniqueFont CreateKaiFontForDpi(UINT dpi) {
    // At 144 dpi this is 28 * 144 / 96 = 42; a positive height asks for a cell height.
    const int height = ::MulDiv(kKaiHeight, static_cast<int>(dpi), kDefaultDpi);
    return UniqueFont(::CreateFontW(height, 0, 0, 0, FW_EXTRALIGHT, FALSE, FALSE, FALSE,
                                    ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, kKaiFace));
}

UniqueFont CreatePointFont(LOGFONTW description, int tenthsOfPoint, HWND window) {
    const WindowDc dc(window);
    // Device pixels first, multiplied before dividing, then into the context's logical units.
    POINT size{0, ::GetDeviceCaps(dc.Get(), LOGPIXELSY) * tenthsOfPoint / kTenthsPerInch};
    POINT origin{0, 0};
    ::DPtoLP(dc.Get(), &size, 1);
    ::DPtoLP(dc.Get(), &origin, 1);
    // 90 tenths at 96 dpi make 96 * 90 / 720 = 12 pixels, so -12 where units are pixels;
    // subtracting the mapped origin cancels an origin offset.
    description.lfHeight = -std::abs(size.y - origin.y);
    return UniqueFont(::CreateFontIndirectW(&description));
}

}  // namespace tavelin::ui::win32
