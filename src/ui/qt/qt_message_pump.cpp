// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_message_pump.h"

#include <QCoreApplication>

namespace tavelin::ui::qt {

// Handles the Qt events pending now and returns without waiting for more.
void QtMessagePump::PumpOne() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tavelin::ui::qt
