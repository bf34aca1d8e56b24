// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/link_opener.h"

#include <QDesktopServices>

namespace tavelin::ui::qt {

LinkOpener DesktopLinkOpener() {
    // Whether the browser started is not looked at: the link turns visited either way.
    return [](const QUrl& url) { static_cast<void>(QDesktopServices::openUrl(url)); };
}

}  // namespace tavelin::ui::qt
