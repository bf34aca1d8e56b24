// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin::ui {

// The texts the window-toolkit layer shows itself, the same in every backend and byte for
// byte as the controllers' users know them.

// The help dialog: its lead-in until a caller replaces it (the update run and the empty scan
// keep it), the link and the link's tooltip, which goes on with the help address.
inline constexpr const char* kHelpDefaultLeadIn = "If the update failure,";
inline constexpr const char* kHelpLinkText = "please click here for more information";
inline constexpr const char* kHelpLinkTooltipPrefix = "Link To ";

}  // namespace tavelin::ui
