// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/controls.h"

class QAbstractButton;

namespace tavelin::ui::qt {

// A push button of the window; the window owns the widget and outlives this wrapper.
class QtButton final : public Button {
  public:
    explicit QtButton(QAbstractButton& button) : m_button(button) {}
    void EnableWindow(bool enable) override;
    [[nodiscard]] bool IsWindowEnabled() const override;

  private:
    QAbstractButton& m_button;
};

}  // namespace tavelin::ui::qt
