// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/run_context.h"

namespace tavelin {

struct TargetEntry {
    int entryStatus = 0;  // EnterBLCode's result
    bool found = false;   // the target is open on blCtrl
};

// Sends the controller at `index` (of appCtrl when fromApplication, else of blCtrl) to its
// bootloader, waits for it, rescans and opens the target on blCtrl, logging each failure as
// the update run does. The target is the marked device on the port of the controller sent
// there; a device blCtrl's last scan listed (other than the selected one) was waiting before
// and is never taken, and where ports are not known several confirming devices mean none.
[[nodiscard]] TargetEntry EnterTarget(UpdateRunContext& ctx, bool fromApplication, int index);

}  // namespace tavelin
