// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/device_layout.h"

#include "usb/libusb/libusb_constants.h"

namespace tavelin::usb::libusb {
namespace {

// Windows loads its composite driver for these, and then reads OS descriptors per function.
bool IsComposite(const libusb_device_descriptor& device, const libusb_config_descriptor& config) {
    const bool perInterface = device.bDeviceClass == 0x00;
    const bool withAssociations = device.bDeviceClass == 0xEF && device.bDeviceSubClass == 0x02 &&
                                  device.bDeviceProtocol == 0x01;
    return (perInterface || withAssociations) && device.bNumConfigurations == 1 &&
           config.bNumInterfaces > 1;
}

// Index of the configuration with the given value; subsets in OS descriptors name it so.
std::uint8_t ConfigurationIndex(libusb_device* device, std::uint8_t count, std::uint8_t value) {
    for (std::uint8_t index = 0; index < count; ++index) {
        libusb_config_descriptor* raw = nullptr;
        if (libusb_get_config_descriptor(device, index, &raw) != LIBUSB_SUCCESS) continue;
        const Config config(raw);
        if (config->bConfigurationValue == value) return index;
    }
    return 0;
}

}  // namespace

DeviceLayout LayoutOf(libusb_device* device, const libusb_device_descriptor& descriptor,
                      const libusb_config_descriptor& config) {
    DeviceLayout layout;
    layout.bcdUsb = descriptor.bcdUSB;
    layout.configurationIndex =
        ConfigurationIndex(device, descriptor.bNumConfigurations, config.bConfigurationValue);
    layout.composite = IsComposite(descriptor, config);
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1) continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        if (i == 0) layout.firstInterface = setting.bInterfaceNumber;
        if (setting.bInterfaceClass == kVendorSpecificClass)
            layout.vendorInterfaces.push_back(setting.bInterfaceNumber);
    }
    return layout;
}

}  // namespace tavelin::usb::libusb
