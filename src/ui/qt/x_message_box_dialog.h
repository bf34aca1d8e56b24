// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDialog>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/message_box.h"
#include "ui/x_message_box_buttons.h"

class QPushButton;

namespace tavelin::ui::qt {

// The warning, confirmation and result box: the text in the parameters' colour, an icon
// by the style, and either the style's buttons or the custom captions (one per line,
// returning 23, 24, ...). exec() returns the number of the button that closed the box; a box
// closed with Escape or its close box returns IDCANCEL, or IDOK when OK is its only button.
class XMessageBoxDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxCustomButtons = static_cast<int>(kXmbMaxCustomButtons);

    XMessageBoxDialog(QWidget* owner, std::string_view text, std::string_view caption,
                      std::uint32_t style, const XMsgBoxParams& params);

    [[nodiscard]] const std::vector<QPushButton*>& Buttons() const { return m_buttons; }

    void reject() override;

  private:
    void AddIconAndText(std::string_view text, std::uint32_t style, ColorRef textColor);
    void AddButtons(const std::vector<XmbButton>& specs, std::uint32_t style);

    std::vector<QPushButton*> m_buttons;
    int m_escapeResult = kIdCancel;
};

}  // namespace tavelin::ui::qt
