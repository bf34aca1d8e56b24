// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::ui {

// COLORREF: red in the low byte, then green, then blue.
using ColorRef = std::uint32_t;
inline constexpr ColorRef Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return ColorRef{r} | (ColorRef{g} << 8) | (ColorRef{b} << 16);
}
// "Use the system's own colour".
inline constexpr ColorRef kDefaultColor = 0xFFFFFFFF;

inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbIconExclamation = 0x00000030;
inline constexpr std::uint32_t kMbDefButton2 = 0x00000100;
// Do not load button captions from the program's string resources.
inline constexpr std::uint32_t kXmbNoResourceCaptions = 0x20000000;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// Custom buttons return these numbers in the order of their captions.
inline constexpr int kFirstCustomButton = 23;

// The parameter record of XMessageBox.
struct XMsgBoxParams {
    std::string customButtons;  // captions separated by '\n'; empty: the style's buttons
    ColorRef textColor = kDefaultColor;
    ColorRef backgroundColor = kDefaultColor;
};

}  // namespace tavelin::ui
