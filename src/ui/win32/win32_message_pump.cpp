// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_message_pump.h"

#include <windows.h>

namespace tavelin::ui::win32 {

// Takes one message off the thread's queue and dispatches it, or returns at once when none is
// waiting.
void Win32MessagePump::PumpOne() {
    MSG message;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace tavelin::ui::win32
