#include "cli/device_choice.h"

#include <cstdio>

#include "cli/cli_constants.h"

namespace tavelin::cli {

void PrintError(const std::string& text) {
    std::fprintf(stderr, "tavelin-cli: %s\n", text.c_str());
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
