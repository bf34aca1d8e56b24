// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavelin::ui::win32::testing {

// Drives a shown dialog step by step from inside its own message loop. Each step runs on a
// timer of the dialog; a timer message comes only once no posted message waits, so every
// message a step posts has been handled before the next step looks. A dialog that closes
// takes its timer with it, and the steps after its closing never run.
class DialogScript {
  public:
    using Step = std::function<void(HWND dialog)>;

    explicit DialogScript(std::vector<Step> steps) : m_steps(std::move(steps)) {}
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Call from the dialog-shown hook.
    void Start(HWND dialog) {
        m_next = 0;
        Arm(dialog);
    }
    [[nodiscard]] std::size_t StepsRun() const { return m_next; }

  private:
    void Arm(HWND dialog) {
        ::SetTimer(dialog, reinterpret_cast<UINT_PTR>(this), USER_TIMER_MINIMUM, &OnTimer);
    }

    static void CALLBACK OnTimer(HWND dialog, UINT, UINT_PTR id, DWORD) {
        auto* self = reinterpret_cast<DialogScript*>(id);
        ::KillTimer(dialog, id);
        // A modal dialog is shown once its queue first runs empty; wait for it.
        if (::IsWindowVisible(dialog) && self->m_next < self->m_steps.size())
            self->m_steps[self->m_next++](dialog);
        if (::IsWindow(dialog) && self->m_next < self->m_steps.size()) self->Arm(dialog);
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

// The last step of a script whose step before should have ended the modal dialog: reports
// the fault and ends the dialog, so the test fails instead of hanging.
inline DialogScript::Step FailIfStillOpen(std::string what) {
    return [what = std::move(what)](HWND dialog) {
        ADD_FAILURE() << "still open after " << what;
        ::EndDialog(dialog, 0);
    };
}

inline std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Where a key typed now would go: the focused control of `dialog`, or the dialog itself.
inline HWND FocusIn(HWND dialog) {
    HWND focus = ::GetFocus();
    return focus != nullptr && (focus == dialog || ::IsChild(dialog, focus)) ? focus : dialog;
}

inline void PostKey(HWND window, WPARAM key) {
    ::PostMessageW(window, WM_KEYDOWN, key, 0);
    constexpr auto kReleased = static_cast<LPARAM>(0xC0000001UL);  // previous state down, going up
    ::PostMessageW(window, WM_KEYUP, key, kReleased);
}

}  // namespace tavelin::ui::win32::testing
