// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/libusb_backend.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "usb/libusb/device_layout.h"
#include "usb/libusb/libusb_constants.h"
#include "usb/libusb/libusb_descriptor_reader.h"
#include "usb/libusb/libusb_error_map.h"
#include "usb/win_error.h"

namespace tavelin::usb::libusb {
namespace {

struct DeviceListDeleter {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using DeviceList = std::unique_ptr<libusb_device*, DeviceListDeleter>;

bool HasInterface(const libusb_config_descriptor& config, std::uint8_t number) {
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting > 0 && interface.altsetting[0].bInterfaceNumber == number)
            return true;
    }
    return false;
}

bool SamePlace(libusb_device* device, const DevicePath& path) {
    std::uint8_t ports[kMaxPortDepth] = {};
    const int depth = libusb_get_port_numbers(device, ports, static_cast<int>(kMaxPortDepth));
    return depth > 0 && libusb_get_bus_number(device) == path.bus &&
           libusb_get_device_address(device) == path.address &&
           std::ranges::equal(std::span(ports, static_cast<std::size_t>(depth)), path.ports);
}

}  // namespace

LibusbBackend::LibusbBackend(libusb_context* context) : m_context(context) {}

LibusbBackend::~LibusbBackend() {
    for (const auto& [connection, file] : m_connections)
        (void)libusb_release_interface(m_files.at(file).handle, m_files.at(file).interfaceNumber);
    for (const auto& [handle, file] : m_files) libusb_close(file.handle);
    libusb_exit(m_context);
}

bool LibusbBackend::Fail(int libusbError) {
    return Fail(ToLastError(libusbError));
}

bool LibusbBackend::Fail(std::uint32_t lastError) {
    m_lastError = lastError;
    return false;
}

Handle LibusbBackend::FailHandle(int libusbError) {
    return FailHandle(ToLastError(libusbError));
}

Handle LibusbBackend::FailHandle(std::uint32_t lastError) {
    m_lastError = lastError;
    return kInvalidHandle;
}

Handle LibusbBackend::OpenDeviceSet(const Guid& interfaceClass) {
    std::vector<ProbedDevice> devices;
    if (!ListDevices(devices)) return kInvalidHandle;
    std::vector<DevicePath> paths;
    for (const ProbedDevice& device : devices) {
        for (const InterfaceClasses& entry : device.classes) {
            if (std::ranges::find(entry.classes, interfaceClass) == entry.classes.end()) continue;
            DevicePath path = device.place;
            path.interfaceNumber = entry.interfaceNumber;
            paths.push_back(path);
        }
    }
    std::ranges::sort(paths, [](const DevicePath& a, const DevicePath& b) {
        return std::tie(a.bus, a.ports, a.interfaceNumber) <
               std::tie(b.bus, b.ports, b.interfaceNumber);
    });
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const DevicePath& path : paths) texts.push_back(path.ToString());
    const Handle set = NextHandle();
    m_deviceSets.emplace(set, std::move(texts));
    return set;
}

bool LibusbBackend::SeesAnyDevice() const {
    libusb_device** raw = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &raw);
    if (count < 0) return false;
    const DeviceList list(raw);
    return count > 0;
}

// Every present device with a vendor-specific interface, with its interface classes; also
// refreshes the permission count and forgets devices that have left.
bool LibusbBackend::ListDevices(std::vector<ProbedDevice>& devices) {
    libusb_device** raw = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &raw);
    if (count < 0) {
        m_lastError = ToLastError(static_cast<int>(count));
        return false;
    }
    const DeviceList list(raw);
    m_probeCache.BeginListing();
    for (ssize_t i = 0; i < count; ++i) {
        ProbedDevice probed;
        DeviceLayout layout;
        std::string key;
        if (!Describe(raw[i], probed, layout, key) || layout.vendorInterfaces.empty()) continue;
        const auto* classes = m_probeCache.Resolve(key, [&] { return Probe(raw[i], layout); });
        if (classes == nullptr) continue;
        probed.classes = *classes;
        devices.push_back(std::move(probed));
    }
    m_probeCache.EndListing();
    return true;
}

// What the system has cached about a device, without any request to it.
bool LibusbBackend::Describe(libusb_device* device, ProbedDevice& probed, DeviceLayout& layout,
                             std::string& key) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return false;
    libusb_config_descriptor* raw = nullptr;
    if (libusb_get_active_config_descriptor(device, &raw) != LIBUSB_SUCCESS) return false;
    const Config config(raw);
    std::uint8_t ports[kMaxPortDepth] = {};
    const int depth = libusb_get_port_numbers(device, ports, static_cast<int>(kMaxPortDepth));
    if (depth <= 0) return false;  // a root hub
    probed.place.bus = libusb_get_bus_number(device);
    probed.place.ports.assign(ports, ports + depth);
    probed.place.configurationValue = config->bConfigurationValue;
    probed.place.address = libusb_get_device_address(device);
    probed.id = {descriptor.idVendor, descriptor.idProduct};
    layout = LayoutOf(device, descriptor, *config);
    // The address changes on re-enumeration; the ids and release tell a swapped device apart.
    key = probed.place.ToString() + " " + std::to_string(descriptor.idVendor) + ":" +
          std::to_string(descriptor.idProduct) + ":" + std::to_string(descriptor.bcdDevice);
    return true;
}

// Opens the device just for reading its OS descriptors. An answer is only an answer when the
// device stayed on the bus throughout.
ProbeOutcome LibusbBackend::Probe(libusb_device* device, const DeviceLayout& layout) {
    using Status = ProbeOutcome::Status;
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened == LIBUSB_ERROR_ACCESS) return {Status::kAccessDenied, {}};
    if (opened != LIBUSB_SUCCESS) return {Status::kUnavailable, {}};
    LibusbDescriptorReader reader(handle);
    auto classes = ProbeInterfaceClasses(reader, layout);
    libusb_close(handle);
    if (reader.DeviceLost()) return {Status::kUnavailable, {}};
    return {Status::kAnswered, std::move(classes)};
}

bool LibusbBackend::EnumDeviceInterface(Handle deviceSet, std::uint32_t index) {
    const auto set = m_deviceSets.find(deviceSet);
    if (set == m_deviceSets.end()) return Fail(kErrorInvalidHandle);
    if (index >= set->second.size()) return Fail(kErrorNoMoreItems);
    return true;
}

std::optional<std::string> LibusbBackend::GetDeviceInterfacePath(Handle deviceSet,
                                                                 std::uint32_t index) {
    if (!EnumDeviceInterface(deviceSet, index)) return std::nullopt;
    return m_deviceSets[deviceSet][index];
}

std::string LibusbBackend::GetDeviceInterfacePort(Handle deviceSet, std::uint32_t index) {
    if (!EnumDeviceInterface(deviceSet, index)) return "";
    const std::optional<DevicePath> place = DevicePath::Parse(m_deviceSets[deviceSet][index]);
    return place ? place->Port() : "";
}

void LibusbBackend::DestroyDeviceSet(Handle deviceSet) {
    m_deviceSets.erase(deviceSet);
}

libusb_device* LibusbBackend::FindDevice(libusb_device** list, const DevicePath& path) {
    for (libusb_device** device = list; *device != nullptr; ++device) {
        if (SamePlace(*device, path)) return *device;
    }
    return nullptr;
}

Handle LibusbBackend::OpenPath(const std::string& devicePath) {
    const auto path = DevicePath::Parse(devicePath);
    libusb_device** raw = nullptr;
    const ssize_t count = path ? libusb_get_device_list(m_context, &raw) : 0;
    if (count < 0) return FailHandle(static_cast<int>(count));
    const DeviceList list(raw);
    libusb_device* device = path ? FindDevice(raw, *path) : nullptr;
    libusb_config_descriptor* rawConfig = nullptr;
    if (device == nullptr ||
        libusb_get_active_config_descriptor(device, &rawConfig) != LIBUSB_SUCCESS)
        return FailHandle(kErrorFileNotFound);
    const Config config(rawConfig);
    if (config->bConfigurationValue != path->configurationValue ||
        !HasInterface(*config, path->interfaceNumber))
        return FailHandle(kErrorFileNotFound);
    libusb_device_handle* handle = nullptr;
    if (const int result = libusb_open(device, &handle); result != LIBUSB_SUCCESS)
        return FailHandle(result);
    const Handle file = NextHandle();
    m_files.emplace(file, OpenFile{handle, path->interfaceNumber});
    return file;
}

// Claiming makes the connection exclusive: a second program (or a second connection) on the
// same controller fails here instead of interleaving its transfers with ours.
Handle LibusbBackend::InitializeConnection(Handle deviceFile) {
    const auto file = m_files.find(deviceFile);
    if (file == m_files.end()) return FailHandle(kErrorInvalidHandle);
    for (const auto& [connection, owner] : m_connections) {
        if (owner == deviceFile) return FailHandle(kErrorBusy);
    }
    const int result = libusb_claim_interface(file->second.handle, file->second.interfaceNumber);
    if (result != LIBUSB_SUCCESS) return FailHandle(result);
    const Handle connection = NextHandle();
    m_connections.emplace(connection, deviceFile);
    return connection;
}

void LibusbBackend::FreeConnection(Handle connection) {
    const auto found = m_connections.find(connection);
    if (found == m_connections.end()) return;
    const OpenFile& file = m_files.at(found->second);
    (void)libusb_release_interface(file.handle, file.interfaceNumber);  // gone devices fail it
    m_connections.erase(found);
}

void LibusbBackend::CloseFile(Handle deviceFile) {
    const auto file = m_files.find(deviceFile);
    if (file == m_files.end()) return;
    // A connection left on the file ends with it; later transfers on it fail cleanly.
    std::erase_if(m_connections, [&](const auto& entry) { return entry.second == deviceFile; });
    libusb_close(file->second.handle);
    m_files.erase(file);
}

bool LibusbBackend::ControlTransfer(Handle connection, const SetupPacket& setup,
                                    std::span<std::uint8_t> buffer, std::uint32_t& transferred) {
    transferred = 0;
    const auto found = m_connections.find(connection);
    if (found == m_connections.end()) return Fail(kErrorInvalidHandle);
    if (buffer.size() != setup.wLength) return Fail(kErrorInvalidParameter);
    const int result = libusb_control_transfer(
        m_files.at(found->second).handle, setup.bmRequestType, setup.bRequest, setup.wValue,
        setup.wIndex, buffer.data(), setup.wLength, kControlTimeoutMs);
    if (result < 0) return Fail(result);
    transferred = static_cast<std::uint32_t>(result);
    return true;
}

std::vector<UsbId> LibusbBackend::ControllerIds(std::span<const Guid> interfaceClasses) {
    std::vector<ProbedDevice> devices;
    std::vector<UsbId> ids;
    if (!ListDevices(devices)) return ids;
    for (const ProbedDevice& device : devices) {
        for (const InterfaceClasses& entry : device.classes) {
            for (const Guid& guid : interfaceClasses) {
                if (std::ranges::find(entry.classes, guid) != entry.classes.end())
                    ids.push_back(device.id);
            }
        }
    }
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace tavelin::usb::libusb
