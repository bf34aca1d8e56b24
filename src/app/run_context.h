// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/update_reporter.h"
#include "base/clock.h"
#include "base/diag_sink.h"
#include "isp/usb_isp_ctrl.h"

namespace tavelin {

// What every bootloader session (an update, a read) works with.
struct UpdateRunContext {
    UsbISPCtrl& appCtrl;  // application-mode controllers (last scan)
    UsbISPCtrl& blCtrl;   // bootloader devices; holds the image, does all flash work
    Clock& clock;
    DiagSink& debug;
    UpdateReporter& reporter;
};

}  // namespace tavelin
