// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include "ui/win32/unique_gdi.h"

namespace tavelin::ui::win32 {

// The face the dialogs write in; the system's font matching substitutes when it is absent.
inline constexpr const wchar_t* kKaiFace = L"楷體";

// The description of the system's message font (the font of native message boxes).
[[nodiscard]] LOGFONTW MessageFontDescription();
[[nodiscard]] UniqueFont CreateMessageFont();

// The dialogs' lead-in font: the Kai face, 28 units high at 96 dpi (scaled to the window's
// monitor), extra-light, ANSI, FF_SWISS.
[[nodiscard]] UniqueFont CreateKaiFont(HWND window);
// The same font made for `dpi`.
[[nodiscard]] UniqueFont CreateKaiFontForDpi(UINT dpi);
// Pixels at 96 dpi as pixels at the dpi of the window's monitor.
[[nodiscard]] int ScaleForDpi(HWND window, int pixels);
// The dpi of the window's monitor; the screen's where Windows keeps no dpi per window.
[[nodiscard]] UINT MonitorDpi(HWND window);

// A font of `tenthsOfPoint` for the device context of `window` (the screen when null):
// its height becomes the negative character height in that context's logical units.
[[nodiscard]] UniqueFont CreatePointFont(LOGFONTW description, int tenthsOfPoint, HWND window);

}  // namespace tavelin::ui::win32
