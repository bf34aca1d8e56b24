// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/device_list.h"
#include "base/user_docs.h"
#include "cli/controller_whereabouts.h"
#include "usb/identity_block.h"

namespace tavelin::cli {

// The controller a failed update was for, as the scan before the run listed it.
struct FailedController {
    std::string port;            // "" when the platform cannot tell
    IdentityBlock before;        // what it reported before the run (application mode)
    bool wasBootloader = false;  // the run was for a bootloader entry
    int bootloadersBefore = 0;   // bootloader entries the scan before the run listed
};

// What to do after a failed update: the advice for the user, and the command that repairs the
// controller where one can be run as it stands ("" where the user must look or act first).
struct Repair {
    std::string advice;
    std::string command;
};

// What to run after a failed update, from a scan made after it. The controller is found by
// its port: the advice names only the entry on that port, so that another controller (of the
// product, or waiting in its bootloader) is never updated in its place. `image` is the image
// path as the user gave it; `imageIdentity` the identity block it carries. The advice ends by
// naming the recovery document of `docs`.
[[nodiscard]] Repair RepairAdvice(const FailedController& failed, const DeviceList& after,
                                  const std::string& image, const IdentityBlock& imageIdentity,
                                  const UserDocs& docs = ThisSystemDocs());

// The command that updates the controller named by `device` (a port or a list position).
[[nodiscard]] std::string UpdateCommandLine(const std::string& image, const std::string& device,
                                            const std::string& options);

}  // namespace tavelin::cli
