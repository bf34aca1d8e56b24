// SPDX-License-Identifier: Apache-2.0
#include "cli/repair_advice.h"

#include "app/product_text.h"
#include "cli/shell_word.h"

namespace tavelin::cli {
namespace {

// The closing reference every advice ends with.
std::string Recovery(const UserDocs& docs) {
    return " (" + std::string(docs.recovery) + ").";
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

Repair InBootloader(const DeviceList& after, const Whereabouts& where, const std::string& image,
                    const std::string& device, const UserDocs& docs) {
    const std::string& port = after.PortAt(where.position);
    const std::string command = UpdateCommandLine(image, device, "--yes");
    return {
        "the update failed. The controller waits in its bootloader: `tavelin-cli list` "
        "shows it as " +
            Quoted(after.Entries()[static_cast<std::size_t>(where.position)].text) +
            " at position " + std::to_string(where.position) +
            (port.empty() ? "" : ", port " + port) + ". Repair it with the same image: " + command +
            Recovery(docs),
        command};
}

Repair RunsApplication(const FailedController& failed, const Whereabouts& where,
                       const std::string& image, const IdentityBlock& imageIdentity,
                       const UserDocs& docs) {
    const std::string reports = Quoted(GetProductText(*where.identity));
    const std::optional<IdentityBlock> before =
        failed.wasBootloader ? std::nullopt : std::optional(failed.before);
    const FirmwareNow firmware = Classify(*where.identity, before, imageIdentity);
    if (firmware == FirmwareNow::TheImage) {
        const std::string command = UpdateCommandLine(image, failed.port, "--allow-reinstall");
        return {"the run reported a failure, but the controller on port " + failed.port +
                    " now starts and reports the image's version, " + reports +
                    ". If it does not work as it should, install the image again: " + command +
                    Recovery(docs),
                command};
    }
    if (firmware == FirmwareNow::WhatItHad) {
        const std::string command = UpdateCommandLine(image, failed.port, "");
        return {"the update failed, and the controller on port " + failed.port +
                    " still runs the firmware it had, " + reports +
                    ". Run the same update again: " + command + Recovery(docs),
                command};
    }
    return {"the update failed, and the controller on port " + failed.port +
                " now runs its application and reports " + reports +
                ". Check it with `tavelin-cli list` before you update it again with --device " +
                failed.port + Recovery(docs),
            ""};
}

// The repair needs the controller plugged in again first: no command runs as it stands.
Repair OffBus(const FailedController& failed, const UserDocs& docs) {
    return {"the update failed, and the controller on port " + failed.port +
                " is not on the bus. Unplug it, plug it into the same socket again, and run "
                "`tavelin-cli list`: if it shows as \"Unknown device0\" on port " +
                failed.port + ", repair it with the same image and --device " + failed.port +
                " --yes" + Recovery(docs),
            ""};
}

// Without ports, only a bootloader device that was not there before the run can be the
// controller it left there.
Repair WithoutPort(const FailedController& failed, const DeviceList& after,
                   const std::string& image, const UserDocs& docs) {
    const bool onlyNewOne =
        after.BootloaderCount() == 1 &&
        (failed.bootloadersBefore == 0 || (failed.wasBootloader && failed.bootloadersBefore == 1));
    if (onlyNewOne) {
        const Whereabouts where{Whereabouts::State::Bootloader, after.AppCount(), std::nullopt};
        return InBootloader(after, where, image, std::to_string(after.AppCount()), docs);
    }
    return {
        "the update failed. Run `tavelin-cli list`: if the controller shows as \"Unknown "
        "device0\" and is the only controller waiting in its bootloader, repair it with the "
        "same image, giving that entry's position N: " +
            UpdateCommandLine(image, "N", "--yes") +
            ". If it starts and reports the new version, update it again with --device N "
            "--allow-reinstall" +
            Recovery(docs),
        ""};
}

}  // namespace

std::string UpdateCommandLine(const std::string& image, const std::string& device,
                              const std::string& options) {
    return "tavelin-cli update " + ShellWord(image) + " --device " + device +
           (options.empty() ? "" : " " + options);
}

Repair RepairAdvice(const FailedController& failed, const DeviceList& after,
                    const std::string& image, const IdentityBlock& imageIdentity,
                    const UserDocs& docs) {
    const Whereabouts where = Locate(after, failed.port);
    switch (where.state) {
        case Whereabouts::State::Bootloader:
            return InBootloader(after, where, image, failed.port, docs);
        case Whereabouts::State::Application:
            return RunsApplication(failed, where, image, imageIdentity, docs);
        case Whereabouts::State::OffBus:
            return OffBus(failed, docs);
        case Whereabouts::State::Unknown:
            break;
    }
    return WithoutPort(failed, after, image, docs);
}

}  // namespace tavelin::cli
