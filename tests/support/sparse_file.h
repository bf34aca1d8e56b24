// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace tavelin::testing {

// Lengthens the file at `path` to `size` bytes without writing them (sparse where the file
// system allows). The 32-bit Windows runtime's std::filesystem::resize_file refuses sizes over
// 2 GiB, so Windows takes the system's own calls. Wrap in ASSERT_NO_FATAL_FAILURE.
inline void GrowSparse(const std::filesystem::path& path, std::uintmax_t size) {
#ifdef _WIN32
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << ::GetLastError();
    DWORD returned = 0;
    // Best effort: without it the size is still right, only the disk space is taken.
    (void)::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool grown = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ASSERT_TRUE(grown) << path << ": error " << error;
#else
    std::filesystem::resize_file(path, size);
#endif
    ASSERT_EQ(std::filesystem::file_size(path), size);
}

}  // namespace tavelin::testing
