// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/dialog/dialog_controls.h"

namespace tavelin {

class CTavelinDlg;

// The window toolkit's side of the main dialog: it owns the window and its controls.
class DialogHost {
  public:
    virtual ~DialogHost() = default;
    // The controls of the main window; they exist from here until the host is destroyed.
    [[nodiscard]] virtual DialogControls Controls() = 0;
    // Shows the window titled dialog.WindowTitle(), forwards notifications to the dialog's
    // handlers (a close request only when OnClose() agrees) and returns once it has closed.
    virtual int DoModal(CTavelinDlg& dialog) = 0;
};

}  // namespace tavelin
