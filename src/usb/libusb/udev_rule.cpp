// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/udev_rule.h"

#include <cstdio>

namespace tavelin::usb::libusb {
namespace {

std::string Hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned int>(value));
    return text;
}

std::string RuleLine(const std::string& vendor, const std::string& product) {
    return "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"" + vendor + "\", ATTR{idProduct}==\"" + product +
           "\", TAG+=\"uaccess\"\n";
}

std::string InstallHint() {
    return std::string("# Install: save this text as ") + kUdevRuleFile +
           ", then run\n#   sudo udevadm control --reload && sudo udevadm trigger\n"
           "# and plug the controllers in again.\n";
}

}  // namespace

std::string UdevRuleText(std::span<const UsbId> ids) {
    std::string text = "# KORVAN controllers: access for the logged-in user (tavelin).\n";
    text += InstallHint();
    if (ids.empty()) {
        text +=
            "# No controller was visible (run this as root to see them before the rule exists).\n"
            "# Replace VVVV and PPPP with the vendor and product id of each controller, in\n"
            "# application and in bootloader mode (lsusb shows them as VVVV:PPPP), one line\n"
            "# each, and remove the leading '#'.\n"
            "#" +
            RuleLine("VVVV", "PPPP");
        return text;
    }
    for (const UsbId& id : ids) text += RuleLine(Hex4(id.vendorId), Hex4(id.productId));
    return text;
}

}  // namespace tavelin::usb::libusb
