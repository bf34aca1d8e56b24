// SPDX-License-Identifier: Apache-2.0
// tavelin-udev-probe BUSNUM DEVNUM: run by udev (IMPORT{program}) for a USB device with a
// vendor-specific interface. Prints TAVELIN_CONTROLLER_MODE=application or =bootloader when the
// device's Microsoft OS descriptors name a KORVAN controller's interface class, nothing
// otherwise. It claims no interface and sends nothing but the MS OS 1.0 requests.
#include <libusb.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "udev_probe/bounded_descriptor_reader.h"
#include "udev_probe/udev_properties.h"
#include "usb/libusb/device_layout.h"
#include "usb/libusb/libusb_descriptor_reader.h"

namespace {

using namespace std::chrono_literals;
using tavelin::usb::libusb::Config;

// A working device answers each request in milliseconds; these only bound a silent one. udev
// holds the device's event until the probe ends.
constexpr auto kPerTransfer = 1000ms;
constexpr auto kBudget = 3000ms;
// The last resort, for a hang outside the transfers (opening the device, libusb itself).
constexpr unsigned int kHardLimitSeconds = 5;

constexpr const char* kUsage =
    "usage: tavelin-udev-probe BUSNUM DEVNUM\n"
    "udev runs this for USB devices with a vendor-specific interface; it prints\n"
    "TAVELIN_CONTROLLER_MODE=application or =bootloader for a KORVAN controller.\n";

// udev's BUSNUM and DEVNUM are decimal with leading zeros ("001").
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

struct ContextDeleter {
    void operator()(libusb_context* context) const { libusb_exit(context); }
};
struct DeviceListDeleter {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
struct HandleDeleter {
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};

int Fail(const char* what, int libusbError) {
    std::fprintf(stderr, "tavelin-udev-probe: %s: %s\n", what, libusb_error_name(libusbError));
    return 1;
}

int Probe(int bus, int address) {
    libusb_context* rawContext = nullptr;
    if (const int result = libusb_init(&rawContext); result != LIBUSB_SUCCESS)
        return Fail("cannot start libusb", result);
    const std::unique_ptr<libusb_context, ContextDeleter> context(rawContext);

    libusb_device** rawList = nullptr;
    const ssize_t count = libusb_get_device_list(context.get(), &rawList);
    if (count < 0) return Fail("cannot list USB devices", static_cast<int>(count));
    const std::unique_ptr<libusb_device*, DeviceListDeleter> list(rawList);
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(rawList[i]) == bus &&
            libusb_get_device_address(rawList[i]) == address)
            device = rawList[i];
    }
    if (device == nullptr) return 0;  // it left the bus already

    // From what the kernel cached at enumeration: no request to the device.
    libusb_device_descriptor descriptor{};
    libusb_config_descriptor* rawConfig = nullptr;
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
        libusb_get_active_config_descriptor(device, &rawConfig) != LIBUSB_SUCCESS)
        return 0;  // unconfigured: no interfaces to name
    const Config config(rawConfig);
    const auto layout = tavelin::usb::libusb::LayoutOf(device, descriptor, *config);
    if (layout.vendorInterfaces.empty()) {
        std::fputs(tavelin::udev_probe::NotAControllerProperties().c_str(), stdout);
        return 0;
    }
    libusb_device_handle* rawHandle = nullptr;
    if (const int result = libusb_open(device, &rawHandle); result != LIBUSB_SUCCESS)
        return result == LIBUSB_ERROR_NO_DEVICE ? 0 : Fail("cannot open the device", result);
    const std::unique_ptr<libusb_device_handle, HandleDeleter> handle(rawHandle);
    tavelin::usb::libusb::LibusbDescriptorReader reader(handle.get());
    tavelin::udev_probe::BoundedDescriptorReader bounded(
        [&](const tavelin::usb::SetupPacket& setup, std::span<std::uint8_t> buffer,
            std::chrono::milliseconds timeout) {
            return reader.ControlIn(setup, buffer, static_cast<unsigned int>(timeout.count()));
        },
        [] { return std::chrono::steady_clock::now(); }, kBudget, kPerTransfer);
    const std::string properties = tavelin::udev_probe::UdevProperties(bounded, layout);
    // A device that left halfway answered for no device that is still there.
    if (!reader.DeviceLost()) std::fputs(properties.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    alarm(kHardLimitSeconds);
    const auto bus = argc == 3 ? ParseNumber(argv[1], 1, 255) : std::nullopt;
    const auto address = argc == 3 ? ParseNumber(argv[2], 1, 127) : std::nullopt;
    if (!bus || !address) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return Probe(*bus, *address);
}
