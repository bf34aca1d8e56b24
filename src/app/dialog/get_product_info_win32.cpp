// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog/get_product_info.h"
#include "base/win32/wide_text.h"

namespace tavelin {
namespace {

// Reads name and version from the version resource of the running executable. ReadVersionInfo
// loads the whole resource block once, then QueryText looks up one value per key inside that
// block. A failure at either step ends the lookup with false, and the caller's strings are
// assigned only after both values were found.
constexpr DWORD kModulePathChars = 260;
// The middle part of each key picks one string table, so a resource that lacks that table yields
// no value.
constexpr wchar_t kProductNameKey[] = L"\\StringFileInfo\\040904B0\\ProductName";
constexpr wchar_t kProductVersionKey[] = L"\\StringFileInfo\\040904B0\\ProductVersion";

std::optional<std::vector<BYTE>> ReadVersionInfo() {
    std::array<wchar_t, kModulePathChars> path{};
    if (::GetModuleFileNameW(nullptr, path.data(), kModulePathChars) == 0) return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> info(size, 0);
    if (!::GetFileVersionInfoW(path.data(), 0, size, info.data())) return std::nullopt;
    return info;
}

// A string value up to its NUL: a recorded length that counts the NUL adds nothing.
std::optional<std::string> QueryText(std::vector<BYTE>& info, const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(info.data(), key, &value, &length) || value == nullptr)
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(value);
    return win32::Utf8FromWide(std::wstring(text, ::wcsnlen(text, length)));
}

}  // namespace

// The running executable's version resource, so the title and the file's Properties agree.
bool GetProductInfo(std::string& productName, std::string& productVersion) {
    std::optional<std::vector<BYTE>> info = ReadVersionInfo();
    if (!info) return false;
    const std::optional<std::string> name = QueryText(*info, kProductNameKey);
    if (!name) return false;
    const std::optional<std::string> version = QueryText(*info, kProductVersionKey);
    if (!version) return false;
    productName = *name;
    productVersion = *version;
    return true;
}

}  // namespace tavelin
