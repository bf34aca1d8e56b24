// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/dialog/dialog_host.h"
#include "app/dialog/dialog_services.h"

namespace tavelin {

// The application: builds the main dialog on the host's controls, opens it and runs it until
// the user closes it.
class CTavelinApp {
  public:
    // Always false: the program ends once the main dialog has closed.
    [[nodiscard]] bool InitInstance(DialogHost& host, const DialogServices& services);
};

}  // namespace tavelin
