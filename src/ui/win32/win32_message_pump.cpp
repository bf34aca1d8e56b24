// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/win32_message_pump.h"

#include <windows.h>

namespace tavelin::ui::win32 {

void Win32MessagePump::PumpOne() {
    // Asking whether anything waits is cheaper than a peek that finds nothing, which is the
    // common case after a block (under Wine each peek is a round trip to its server).
    if (::GetQueueStatus(QS_ALLINPUT) == 0) return;
    MSG message;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace tavelin::ui::win32
