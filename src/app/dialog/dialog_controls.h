// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/progress_bar.h"
#include "ui/controls.h"
#include "ui/message_log.h"

namespace tavelin {

// The main window's controls as the dialog sees them; the backend (Qt widgets or the
// headless recorder) owns them and outlives the dialog.
struct DialogControls {
    ui::MessageLog& listMsg;        // 1000, the message log
    ui::Button& btnScanDevice;      // 1001 "Scan Device"
    ui::ComboBox& comboDevice;      // 1002, the device list
    ui::Button& btnBrowse;          // 1003 "Browse"
    ui::Button& btnStartUpdate;     // 1004 "Start Update"
    ui::EditBox& editBinPath;       // 1005, path of the chosen image (read-only)
    ui::EditBox& editFwVersion;     // 1006, identity bytes of the selected device (read-only)
    ProgressBar& progress;          // 1007, advanced by the flash passes
    ui::ComboBox& comboBuiltinBin;  // 1008, hidden and disabled; only ever emptied
};

}  // namespace tavelin
