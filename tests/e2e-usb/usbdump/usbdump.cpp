// SPDX-License-Identifier: Apache-2.0
// tavelin-e2e-usbdump: what the host side sees of every non-hub device, independent of the
// code under test: ids, the MS OS string descriptor and the extended properties of interface
// 0. The guest prints it when a step fails, to tell a gadget fault from a backend fault.

#include <libusb-1.0/libusb.h>

#include <cstdio>

namespace {

void Dump(const char* what, const unsigned char* data, int length) {
    std::printf("  %s:", what);
    if (length < 0) {
        std::printf(" error %s\n", libusb_error_name(length));
        return;
    }
    for (int i = 0; i < length; ++i) std::printf(" %02x", data[i]);
    std::printf("\n");
}

void DumpDevice(libusb_device* device) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != 0 || d.bDeviceClass == LIBUSB_CLASS_HUB) return;
    std::printf("device %03u/%03u %04x:%04x bcdUSB %04x\n", libusb_get_bus_number(device),
                libusb_get_device_address(device), d.idVendor, d.idProduct, d.bcdUSB);
    libusb_device_handle* handle = nullptr;
    if (const int r = libusb_open(device, &handle); r != 0) {
        std::printf("  open: %s\n", libusb_error_name(r));
        return;
    }
    unsigned char buffer[512];
    const int os = libusb_control_transfer(handle, 0x80, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                           (LIBUSB_DT_STRING << 8) | 0xEE, 0, buffer, 0x12, 1000);
    Dump("string 0xEE", buffer, os);
    if (os >= 17) {
        const unsigned char vendorCode = buffer[16];
        const int props =
            libusb_control_transfer(handle, 0xC1, vendorCode, 0, 5, buffer, sizeof buffer, 1000);
        Dump("extended properties (0xC1)", buffer, props);
        const int compat =
            libusb_control_transfer(handle, 0xC0, vendorCode, 0, 4, buffer, sizeof buffer, 1000);
        Dump("compatible id (0xC0)", buffer, compat);
    }
    const int identity = libusb_control_transfer(handle, 0xC0, 0x81, 0, 0xB500, buffer, 5, 1000);
    Dump("register 0xB500", buffer, identity);
    libusb_close(handle);
}

}  // namespace

int main() {
    libusb_context* context = nullptr;
    if (const int r = libusb_init(&context); r != 0) {
        std::printf("libusb_init: %s\n", libusb_error_name(r));
        return 1;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) DumpDevice(list[i]);
    libusb_free_device_list(list, 1);
    libusb_exit(context);
    return 0;
}
