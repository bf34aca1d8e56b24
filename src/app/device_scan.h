// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/log_row.h"
#include "isp/usb_isp_ctrl.h"
#include "usb/identity_block.h"

namespace tavelin {

// What "Scan Device" produces, for the dialog (or the CLI) to move into its controls.
struct DeviceScan {
    DeviceList list;
    std::vector<LogRow> log;                // in the order they were logged
    int selection = -1;                     // entry 0 when the list is not empty
    std::optional<std::string> helpLeadIn;  // the help dialog opens with this lead-in
};

// Called with each log row as soon as it is due: the first row comes before the bootloader
// scan, which waits at least half a second.
using LogRowSink = std::function<void(const LogRow&)>;

// Runs both scans (application controllers, then bootloader devices) and builds the list.
// A scan that fails counts as 0 devices of its kind.
[[nodiscard]] DeviceScan ScanDevices(UsbISPCtrl& appCtrl, UsbISPCtrl& blCtrl,
                                     const LogRowSink& onLog = {});

// The same outcome from the scans' results alone (appBlocks from the application scan, the
// bootloader count from the rescan).
[[nodiscard]] DeviceScan SummarizeScan(std::vector<IdentityBlock> appBlocks, int bootloaderCount);

}  // namespace tavelin
