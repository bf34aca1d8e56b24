// SPDX-License-Identifier: Apache-2.0
#include "cli/udev_rule_command.h"

#include <cstdio>

#include "backend/backend_choice.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"

#if TAVELIN_HAVE_LIBUSB
#include "usb/libusb/libusb_platform.h"
#include "usb/libusb/udev_rule.h"
#endif

namespace tavelin::cli {

CLI::App* UdevRuleCommand::Register(CLI::App& app) {
    return app.add_subcommand(
        "udev-rule", "Print a udev rule giving the logged-in user access to the controllers");
}

#if TAVELIN_HAVE_LIBUSB

int UdevRuleCommand::Run(const GlobalOptions& options) {
    if (options.simulate) {
        PrintError("udev-rule looks at real controllers; leave out --simulate.");
        return kExitUsage;
    }
    std::string error;
    // Without USB the rule is still printed, as a template to install for later.
    const std::unique_ptr<usb::UsbPlatform> platform =
        backend::CreateRealPlatform(error, /*requireUsbBus=*/false);
    if (!platform) {
        PrintError(error);
        return kExitUsbUnreachable;
    }
    const auto ids = usb::libusb::VisibleControllerIds(*platform);
    std::fputs(usb::libusb::UdevRuleText(ids).c_str(), stdout);
    if (ids.empty()) {
        const std::size_t denied = usb::libusb::PermissionDeniedCount(*platform);
        PrintError(denied == 0
                       ? "no controller visible; printed a template. Plug the controllers in "
                         "and run this again."
                       : "no controller visible; printed a template. " + std::to_string(denied) +
                             " USB device(s) could not be opened for lack of permission: run "
                             "`sudo tavelin-cli udev-rule` to read their ids.");
    }
    return kExitSuccess;
}

#else

int UdevRuleCommand::Run(const GlobalOptions&) {
    PrintError("this build has no USB backend (built without libusb); no rule is needed.");
    return kExitUsage;
}

#endif

}  // namespace tavelin::cli
