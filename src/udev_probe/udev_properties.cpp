// SPDX-License-Identifier: Apache-2.0
#include "udev_probe/udev_properties.h"

#include <algorithm>

#include "usb/interface_classes.h"

namespace tavelin::udev_probe {

std::string NotAControllerProperties() {
    return std::string(kModeProperty) + "=none\n";
}

std::string UdevProperties(usb::libusb::DescriptorReader& reader,
                           const usb::libusb::DeviceLayout& layout) {
    for (const auto& entry : usb::libusb::ProbeMsOs10InterfaceClasses(reader, layout)) {
        const auto names = [&](const usb::Guid& guid) {
            return std::ranges::find(entry.classes, guid) != entry.classes.end();
        };
        if (names(usb::AppInterfaceClass)) return std::string(kModeProperty) + "=application\n";
        if (names(usb::BLInterfaceClass)) return std::string(kModeProperty) + "=bootloader\n";
    }
    return NotAControllerProperties();
}

}  // namespace tavelin::udev_probe
