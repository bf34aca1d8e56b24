// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_button.h"

#include <QAbstractButton>

namespace tavelin::ui::qt {

// Passes the enabled state to and from the Qt widget, which alone holds it.
void QtButton::EnableWindow(bool enable) {
    m_button.setEnabled(enable);
}

bool QtButton::IsWindowEnabled() const {
    return m_button.isEnabled();
}

}  // namespace tavelin::ui::qt
