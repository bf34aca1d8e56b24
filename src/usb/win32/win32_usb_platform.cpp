// SPDX-License-Identifier: Apache-2.0
#include "usb/win32/win32_usb_platform.h"

#include <cstring>
#include <vector>

#include "base/win32/wide_text.h"

namespace tavelin::usb::win32 {
namespace {

constexpr DWORD kDeviceSetFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;  // 0x12
constexpr DWORD kOpenAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kOpenSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kOpenAttributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED;

GUID ToWindowsGuid(const Guid& guid) {
    GUID windows{};
    windows.Data1 = guid.data1;
    windows.Data2 = guid.data2;
    windows.Data3 = guid.data3;
    std::memcpy(windows.Data4, guid.data4.data(), sizeof windows.Data4);
    return windows;
}

template <typename T>
T FromHandle(Handle handle) {
    return reinterpret_cast<T>(handle);
}

template <typename T>
Handle ToHandle(T value) {
    return reinterpret_cast<Handle>(value);
}

}  // namespace

Handle Win32UsbPlatform::OpenDeviceSet(const Guid& interfaceClass) {
    const GUID windowsClass = ToWindowsGuid(interfaceClass);
    const HDEVINFO set = m_api.getClassDevs(&windowsClass, nullptr, nullptr, kDeviceSetFlags);
    if (set == INVALID_HANDLE_VALUE) {
        KeepLastError();
        return kInvalidHandle;
    }
    m_classOfSet[ToHandle(set)] = windowsClass;
    return ToHandle(set);
}

bool Win32UsbPlatform::EnumInterface(Handle deviceSet, std::uint32_t index,
                                     SP_DEVICE_INTERFACE_DATA& data) {
    const auto found = m_classOfSet.find(deviceSet);
    if (found == m_classOfSet.end()) return false;
    data = {};
    data.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);  // 28 in a 32-bit process, 32 in 64-bit
    if (m_api.enumDeviceInterfaces(FromHandle<HDEVINFO>(deviceSet), nullptr, &found->second, index,
                                   &data) == FALSE) {
        KeepLastError();
        return false;
    }
    return true;
}

bool Win32UsbPlatform::EnumDeviceInterface(Handle deviceSet, std::uint32_t index) {
    SP_DEVICE_INTERFACE_DATA data;
    return EnumInterface(deviceSet, index, data);
}

std::optional<std::string> Win32UsbPlatform::GetDeviceInterfacePath(Handle deviceSet,
                                                                    std::uint32_t index) {
    SP_DEVICE_INTERFACE_DATA data;
    if (!EnumInterface(deviceSet, index, data)) return std::nullopt;
    const auto set = FromHandle<HDEVINFO>(deviceSet);
    DWORD required = 0;  // the size query fails by design (ERROR_INSUFFICIENT_BUFFER)
    (void)m_api.getDeviceInterfaceDetail(set, &data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
    // DWORD elements keep the record aligned as the API expects.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);  // 6 in 32-bit, 8 in 64-bit
    if (m_api.getDeviceInterfaceDetail(set, &data, detail, required, nullptr, nullptr) == FALSE) {
        KeepLastError();
        return std::nullopt;
    }
    return tavelin::win32::Utf8FromWide(detail->DevicePath);
}

void Win32UsbPlatform::DestroyDeviceSet(Handle deviceSet) {
    m_api.destroyDeviceInfoList(FromHandle<HDEVINFO>(deviceSet));
    m_classOfSet.erase(deviceSet);
}

Handle Win32UsbPlatform::OpenPath(const std::string& devicePath) {
    const std::wstring path = tavelin::win32::WideFromUtf8(devicePath);
    const HANDLE file = m_api.createFile(path.c_str(), kOpenAccess, kOpenSharing, nullptr,
                                         OPEN_EXISTING, kOpenAttributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) KeepLastError();
    return ToHandle(file);
}

Handle Win32UsbPlatform::InitializeConnection(Handle deviceFile) {
    WINUSB_INTERFACE_HANDLE connection = nullptr;
    if (m_api.winUsbInitialize(FromHandle<HANDLE>(deviceFile), &connection) == FALSE) {
        KeepLastError();
        return kInvalidHandle;
    }
    return ToHandle(connection);
}

void Win32UsbPlatform::FreeConnection(Handle connection) {
    m_api.winUsbFree(FromHandle<WINUSB_INTERFACE_HANDLE>(connection));
}

void Win32UsbPlatform::CloseFile(Handle deviceFile) {
    m_api.closeHandle(FromHandle<HANDLE>(deviceFile));
}

bool Win32UsbPlatform::ControlTransfer(Handle connection, const SetupPacket& setup,
                                       std::span<std::uint8_t> buffer, std::uint32_t& transferred) {
    const WINUSB_SETUP_PACKET packet{setup.bmRequestType, setup.bRequest, setup.wValue,
                                     setup.wIndex, setup.wLength};
    ULONG moved = 0;
    // No OVERLAPPED: the call blocks until the transfer ends or WinUSB's time-out passes.
    const BOOL ok = m_api.winUsbControlTransfer(FromHandle<WINUSB_INTERFACE_HANDLE>(connection),
                                                packet, buffer.data(),
                                                static_cast<ULONG>(buffer.size()), &moved, nullptr);
    transferred = moved;
    if (ok == FALSE) KeepLastError();
    return ok != FALSE;
}

std::unique_ptr<UsbPlatform> CreateWin32UsbPlatform() {
    return std::make_unique<Win32UsbPlatform>(RealWin32UsbApi());
}

}  // namespace tavelin::usb::win32
