// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/win32/wide_text.h"
#include "cli/cli_app.h"

// The arguments as UTF-8 from the wide command line: the narrow argv of the C runtime is in
// the ANSI code page and loses every character outside it (a file named "固件_v1.3.bin").
int main() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return tavelin::cli::RunCli(0, nullptr);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(tavelin::win32::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return tavelin::cli::RunCli(count, argv.data());
}
