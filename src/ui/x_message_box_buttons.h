// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/message_box.h"

namespace tavelin::ui {

// What a box shows and answers, decided from its style bits and parameter record alike by
// every toolkit's box.
struct XmbButton {
    std::string caption;  // '&' marks the mnemonic, as native button texts do
    int id;               // the number the box returns when this button closes it
};

enum class XmbIcon { None, Stop, Question, Exclamation, Information };

inline constexpr std::size_t kXmbMaxCustomButtons = 4;

// The custom captions (one per line, at most four, numbered from 23) or, without them, the
// button set the style's low four bits name, with the identifiers a native box returns.
[[nodiscard]] std::vector<XmbButton> XmbButtonsFor(std::uint32_t style,
                                                   const XMsgBoxParams& params);

// The index of the default button: MB_DEFBUTTONn counts the buttons shown, custom ones too;
// past the last button it falls back to the last. `count` must be at least one.
[[nodiscard]] std::size_t XmbDefaultButtonIndex(std::uint32_t style, std::size_t count);

// What Escape and the close box return: IDOK when OK is the only button, IDCANCEL otherwise,
// so neither ever reads as a confirmation.
[[nodiscard]] int XmbEscapeResult(const std::vector<XmbButton>& buttons);

[[nodiscard]] XmbIcon XmbIconFor(std::uint32_t style);

}  // namespace tavelin::ui
