// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin {

// A device-list entry is an application-mode controller exactly when its position is below
// the number of application-mode entries; all others sit in their bootloader.
enum class DeviceKind { Application, Bootloader };

}  // namespace tavelin
