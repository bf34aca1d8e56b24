// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QFont>

namespace tavelin::ui::qt {

// The face the dialogs write in.
inline constexpr const char* kKaiFace = "楷體";
inline constexpr int kKaiCellHeightPx = 28;

// Maps the face to the Kai faces a desktop commonly has, so the system picks a brush-script
// face rather than its default sans when "楷體" itself is absent. Idempotent.
void RegisterKaiSubstitutes();

// The dialogs' font: the Kai face, extra-light, its cell (ascent + descent) `cellHeightPx`
// high, as a native font of positive height is.
[[nodiscard]] QFont MakeKaiFont(int cellHeightPx = kKaiCellHeightPx);

// The Kai face upright and of normal weight at a size given in tenths of a point.
[[nodiscard]] QFont MakeKaiPointFont(int tenthsOfPoint);

}  // namespace tavelin::ui::qt
