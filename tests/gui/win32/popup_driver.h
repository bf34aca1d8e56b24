// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavelin::gui::win32::testing {

// Waits, on a timer of `owner`, for a top-level window of the thread other than `owner` with
// the class `className` ("#32768" for a popup menu, "#32770" for a box, as the main window
// itself is) and hands it to `act` once.
// Timer messages are dispatched by the modal loops of menus and boxes too, so the popup is
// handled from inside the call that opened it.
class PopupDriver {
  public:
    using Act = std::function<void(HWND popup)>;

    PopupDriver(HWND owner, std::wstring className, Act act)
        : m_owner(owner), m_className(std::move(className)), m_act(std::move(act)) {
        Arm();
    }
    ~PopupDriver() { ::KillTimer(m_owner, reinterpret_cast<UINT_PTR>(this)); }
    PopupDriver(const PopupDriver&) = delete;
    PopupDriver& operator=(const PopupDriver&) = delete;

    [[nodiscard]] bool Seen() const { return m_seen; }

  private:
    void Arm() { ::SetTimer(m_owner, reinterpret_cast<UINT_PTR>(this), USER_TIMER_MINIMUM, &Tick); }

    static void CALLBACK Tick(HWND owner, UINT, UINT_PTR id, DWORD) {
        auto* self = reinterpret_cast<PopupDriver*>(id);
        ::KillTimer(owner, id);
        HWND popup = self->Find();
        if (popup == nullptr) {
            self->Arm();
            return;
        }
        self->m_seen = true;
        self->m_act(popup);
    }

    struct Search {
        const std::wstring* className;
        HWND owner;
        HWND found;
    };

    // A named CALLBACK function: on i686 a lambda converts only to a cdecl pointer, and
    // EnumThreadWindows wants stdcall.
    static BOOL CALLBACK TakeVisiblePopup(HWND window, LPARAM data) {
        auto& s = *reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (window == s.owner || *s.className != name || !::IsWindowVisible(window)) return TRUE;
        s.found = window;
        return FALSE;
    }

    [[nodiscard]] HWND Find() const {
        Search search{&m_className, m_owner, nullptr};
        ::EnumThreadWindows(::GetCurrentThreadId(), &TakeVisiblePopup,
                            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    HWND m_owner;
    std::wstring m_className;
    Act m_act;
    bool m_seen = false;
};

// An entry of a popup menu as the user sees it.
struct MenuEntryShown {
    std::wstring text;
    bool enabled;
};

inline std::vector<MenuEntryShown> EntriesOf(HMENU menu) {
    std::vector<MenuEntryShown> entries;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        entries.push_back({text, (state & (MF_GRAYED | MF_DISABLED)) == 0});
    }
    return entries;
}

inline HMENU MenuOf(HWND popup) {
    return reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
}

inline void PostKey(HWND window, WPARAM key) {
    ::PostMessageW(window, WM_KEYDOWN, key, 0);
    constexpr auto kReleased = static_cast<LPARAM>(0xC0000001UL);  // previous state down, going up
    ::PostMessageW(window, WM_KEYUP, key, kReleased);
}

// Chooses the entry at `position` of an open popup menu as the keyboard does: the first Down
// selects the first entry, each further one the next (separators are skipped, so `position`
// counts entries that are not separators), Enter chooses.
inline void ChooseByKeyboard(HWND popup, int position) {
    for (int i = 0; i <= position; ++i) PostKey(popup, VK_DOWN);
    PostKey(popup, VK_RETURN);
}

}  // namespace tavelin::gui::win32::testing
