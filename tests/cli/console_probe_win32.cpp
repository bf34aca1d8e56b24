// SPDX-License-Identifier: Apache-2.0
// Runs a command on this process's console, after setting the console's output code page to
// 437 as a fresh console of a Western Windows has it, and writes "BEFORE AFTER EXIT" into a
// file: what the command left the console's code page at, and how it ended.
// Usage: tavelin_console_probe RESULT_FILE COMMAND_LINE

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kWesternCodePage = 437;
constexpr int kExitUsage = 2;
constexpr int kExitNoConsole = 3;

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) return kExitUsage;
    if (!::SetConsoleOutputCP(kWesternCodePage)) return kExitNoConsole;
    const UINT before = ::GetConsoleOutputCP();
    std::wstring command = argv[2];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD exitCode = static_cast<DWORD>(-1);
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    const UINT after = ::GetConsoleOutputCP();
    std::FILE* result = ::_wfopen(argv[1], L"w");
    if (result == nullptr) return kExitUsage;
    std::fprintf(result, "%u %u %ld\n", before, after, static_cast<long>(exitCode));
    std::fclose(result);
    return 0;
}
