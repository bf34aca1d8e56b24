// SPDX-License-Identifier: Apache-2.0
#include "cli/repair_advice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tavelin::cli {
namespace {

bool IsPlain(unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("/\\._-+:=,@%").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), IsPlain)) return text;
    return "\"" + text + "\"";
}

std::string RepairAdvice(const DeviceList& after, const std::string& image) {
    const std::string command = "tavelin-cli update " + ShellWord(image) + " --device ";
    if (after.BootloaderCount() == 1) {
        const std::string position = std::to_string(after.AppCount());
        return "the update failed. The controller waits in its bootloader: `tavelin-cli list` "
               "shows it as \"Unknown device0\" at position " +
               position + ". Repair it with the same image: " + command + position +
               " --yes (docs/recovery.md).";
    }
    return "the update failed. Run `tavelin-cli list`: if the controller shows as \"Unknown "
           "device0\", repair it with the same image, giving that entry's position N: " +
           command +
           "N --yes. If it starts and reports the new version, update it again with --device N "
           "--allow-reinstall (docs/recovery.md).";
}

}  // namespace tavelin::cli
