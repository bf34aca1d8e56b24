// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/app_icon.h"

namespace tavelin::ui::qt {

// Gathers square PNG resources of several sizes into one QIcon, so Qt can pick a fitting image.
QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/tavelin/icons/tavelin-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace tavelin::ui::qt
