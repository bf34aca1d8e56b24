// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace tavelin::ui {

// The maker's page on updating a controller by hand. The one place the address lives; the
// help dialog's link and its tooltip are built from it. The host is a placeholder until the
// maker's support site is known.
inline constexpr std::string_view HelpUrl =
    "https://support.korvan.example/pivora/Pivora_update_manually#faq";

}  // namespace tavelin::ui
