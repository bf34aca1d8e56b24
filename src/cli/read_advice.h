// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/device_list.h"
#include "base/user_docs.h"
#include "cli/repair_advice.h"

namespace tavelin::cli {

// What to do after a failed read session (backup, verify), from a scan made after it. A read
// never changes the flash, so the controller's firmware is as it was wherever it ended: in its
// application, or waiting in its bootloader, which a power cycle leaves. `retry` is the
// command again with "--device " and the controller's port appended.
[[nodiscard]] Repair ReadRepairAdvice(const std::string& port, const DeviceList& after,
                                      const std::string& retry,
                                      const UserDocs& docs = ThisSystemDocs());

}  // namespace tavelin::cli
