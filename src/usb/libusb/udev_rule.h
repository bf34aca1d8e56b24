// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>

#include "usb/libusb/usb_id.h"

namespace tavelin::usb::libusb {

// The file the rule belongs in. uaccess rules must sort before 73-seat-late.rules, which
// turns the tag into an access list for the logged-in user.
inline constexpr const char* kUdevRuleFile = "/etc/udev/rules.d/70-tavelin.rules";

// A udev rule giving the logged-in user access to the controllers with these ids, ready to
// be saved as kUdevRuleFile. With no ids it is a template whose rule line is commented out
// and says which ids to fill in: a rule for every vendor-specific device would be too broad.
[[nodiscard]] std::string UdevRuleText(std::span<const UsbId> ids);

}  // namespace tavelin::usb::libusb
