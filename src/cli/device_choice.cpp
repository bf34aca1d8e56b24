// SPDX-License-Identifier: Apache-2.0
#include "cli/device_choice.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "cli/cli_constants.h"

namespace tavelin::cli {

void PrintError(const std::string& text) {
    std::fprintf(stderr, "tavelin-cli: %s\n", text.c_str());
}

CLI::Validator DevicePositionValidator() {
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            int position = 0;
            const char* last = text.data() + text.size();
            const auto [end, error] = std::from_chars(text.data(), last, position);
            if (text.empty() || error != std::errc{} || end != last || position < 0) {
                return "must be a list position 0, 1, ...; run 'tavelin-cli list'";
            }
            return "";
        },
        "POSITION");
}

int CheckDeviceChoice(const DeviceScan& scan, int position, const std::string& hint) {
    const DeviceList& list = scan.list;
    if (list.Count() == 0) {
        PrintError(
            "no controller found. Connect a controller, check its cable and power, and "
            "try again." +
            (hint.empty() ? "" : " " + hint));
        return kExitNoSuchDevice;
    }
    if (!list.IsValidPosition(position)) {
        PrintError("no device at position " + std::to_string(position) + ": the scan found " +
                   std::to_string(list.Count()) + " device(s), at positions 0 to " +
                   std::to_string(list.Count() - 1) + ". Run `tavelin-cli list` to see them.");
        return kExitNoSuchDevice;
    }
    if (!list.MayBrowse(position)) {
        PrintError(
            "several controllers wait in their bootloader, and an update could not tell "
            "them apart. Leave only one of them connected and try again.");
        return kExitRefused;
    }
    return kExitSuccess;
}

}  // namespace tavelin::cli
