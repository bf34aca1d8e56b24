// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/controls.h"

class QLineEdit;

namespace tavelin::ui::qt {

// A one-line edit box of the window; the window owns the widget and outlives this wrapper.
class QtEditBox final : public EditBox {
  public:
    explicit QtEditBox(QLineEdit& edit) : m_edit(edit) {}
    void SetWindowText(std::string_view text) override;
    [[nodiscard]] std::string GetWindowText() const override;
    void SetFocus() override;
    void SetSel(int start, int end) override;
    void ScrollCaret() override;

  private:
    QLineEdit& m_edit;
};

}  // namespace tavelin::ui::qt
