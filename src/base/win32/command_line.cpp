// SPDX-License-Identifier: Apache-2.0
#include "base/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "base/win32/wide_text.h"

namespace tavelin::win32 {

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) return args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace tavelin::win32
