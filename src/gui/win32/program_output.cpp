// SPDX-License-Identifier: Apache-2.0
#include "gui/win32/program_output.h"

#include <windows.h>

#include <string>

#include "base/win32/wide_text.h"

namespace tavelin::gui::win32 {

namespace {

bool WriteTo(DWORD which, std::string_view text) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
           FALSE;
}

}  // namespace

void ShowProgramText(std::string_view text, bool isError) {
    if (WriteTo(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, text)) return;
    const std::wstring wide = tavelin::win32::WideFromUtf8(text);
    ::MessageBoxW(nullptr, wide.c_str(), L"Tavelin",
                  MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

void WriteStdout(std::string_view text) {
    (void)WriteTo(STD_OUTPUT_HANDLE, text);
}

}  // namespace tavelin::gui::win32
