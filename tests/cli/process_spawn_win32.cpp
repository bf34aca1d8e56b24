// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <string>

#include "base/win32/wide_text.h"
#include "process_spawn.h"

namespace tavelin::cli::test {
namespace {

// One argument quoted as CommandLineToArgvW reads it back: backslashes are literal except
// before a quote, where they are doubled.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE OpenInheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::wstring QuotedCommandLine(const std::vector<std::string>& args) {
    std::wstring commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(win32::WideFromUtf8(arg));
    return commandLine;
}

SpawnResult SpawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& outPath,
                         const std::filesystem::path& errPath, const SpawnOptions&) {
    std::wstring commandLine = QuotedCommandLine(args);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = OpenInheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = OpenInheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    DWORD exitCode = static_cast<DWORD>(-1);
    // Under Wine a start can fail now and then while many programs start at once (a sweep
    // starts hundreds); that is the test host's, not the program's, so it is tried again, and
    // a start that never succeeds says why in the run's stderr.
    bool started = false;
    DWORD startError = 0;
    constexpr int kStartAttempts = 5;
    for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &process) != 0;
        if (!started) startError = ::GetLastError();
    }
    if (started) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        if (!::GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = static_cast<DWORD>(-1);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else if (startup.hStdError != INVALID_HANDLE_VALUE) {
        const std::string why = "test harness: CreateProcessW failed " +
                                std::to_string(kStartAttempts) + " times, error " +
                                std::to_string(startError) + "\n";
        DWORD written = 0;
        ::WriteFile(startup.hStdError, why.data(), static_cast<DWORD>(why.size()), &written,
                    nullptr);
    }
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    return SpawnResult{static_cast<int>(exitCode), 0};
}

}  // namespace tavelin::cli::test
