// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/headless/call_log.h"

namespace tavelin::ui::headless {

// An edit box that records its text, focus, selection and caret scrolls.
class HeadlessEditBox final : public EditBox {
  public:
    explicit HeadlessEditBox(std::string name, CallLog* log = nullptr);

    void SetWindowText(std::string_view text) override;
    [[nodiscard]] std::string GetWindowText() const override { return m_text; }
    void SetFocus() override;
    void SetSel(int start, int end) override;
    void ScrollCaret() override;

    [[nodiscard]] bool HasFocus() const { return m_focus; }
    // Selection as character positions within the text (-1 and positions past the end
    // clamp to the end); the caret sits at the selection's end.
    [[nodiscard]] int SelStart() const { return m_selStart; }
    [[nodiscard]] int SelEnd() const { return m_selEnd; }
    [[nodiscard]] int CaretScrolls() const { return m_caretScrolls; }
    // Where the caret was when it was last scrolled into view (-1: never).
    [[nodiscard]] int CaretShownAt() const { return m_caretShownAt; }
    // The box loses the focus, as when another control takes it.
    void KillFocus() { m_focus = false; }

  private:
    [[nodiscard]] int Clamp(int position) const;

    std::string m_name;
    CallLog* m_log;
    std::string m_text;
    bool m_focus = false;
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_caretScrolls = 0;
    int m_caretShownAt = -1;
};

}  // namespace tavelin::ui::headless
