// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QUrl>
#include <functional>

namespace tavelin::ui::qt {

// Opens an address in the user's browser. Injected so tests can count the openings.
using LinkOpener = std::function<void(const QUrl&)>;

// Hands the address to the desktop (QDesktopServices), never to a shell command line.
[[nodiscard]] LinkOpener DesktopLinkOpener();

}  // namespace tavelin::ui::qt
