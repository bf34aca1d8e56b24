// SPDX-License-Identifier: Apache-2.0
#include "app/permission_hint.h"

#include <array>
#include <string_view>

namespace tavelin {
namespace {

// Builds the user texts for USB access trouble. Both permission variants join the same three parts
// through JoinedHint and differ only in the separator.
constexpr std::array<std::string_view, 3> kPermissionHint = {
    " USB device(s) could not be opened for lack of permission:",
    "install the udev rule (see `tavelin-cli udev-rule`)",
    "and plug the controllers in again.",
};

std::string JoinedHint(std::size_t deniedCount, std::string_view separator) {
    if (deniedCount == 0) return "";
    std::string text = std::to_string(deniedCount);
    // The first part follows the count without a separator because it brings its own leading
    // blank: a count of 2 starts "2 USB device(s)".
    for (std::size_t i = 0; i < kPermissionHint.size(); ++i) {
        if (i > 0) text += separator;
        text += kPermissionHint[i];
    }
    return text;
}

}  // namespace

std::string PermissionHintText(std::size_t deniedCount) {
    return JoinedHint(deniedCount, " ");
}

std::string PermissionHintRows(std::size_t deniedCount) {
    return JoinedHint(deniedCount, "\r\n");
}

std::string UsbUnreachableText(Audience audience, const UserDocs& docs) {
    const std::string help(docs.systemHelp);
    if (audience == Audience::Window)
        return "USB cannot be reached: the help is in " + help +
               " (\"When USB cannot be reached\").";
    return "USB cannot be reached: see " + help + ", or try --simulate.";
}

std::string UsbUnavailableText(const std::string& reason, Audience audience, const UserDocs& docs) {
    const std::string help(docs.systemHelp);
    return "cannot use USB: " + reason + ". See " + help +
           (audience == Audience::Window ? "." : ", or try --simulate.");
}

std::string WinUsbNoControllerText(const UserDocs& docs) {
    return "On Windows, check in the Device Manager that the controller is there and uses the "
           "WinUSB driver, then plug it in again; \"When no controller is found\" in " +
           std::string(docs.systemHelp) + " has the steps.";
}

}  // namespace tavelin
