// SPDX-License-Identifier: Apache-2.0
// Tavelin.exe started as a user's shortcut starts it: its --capture checked before the window
// (said on stderr, or in a box when it has none) and a capture that a TerminateProcess in the
// middle of an update leaves readable up to its last transfer.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "base/path_text.h"
#include "base/win32/wide_text.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr DWORD kRunMs = 120'000;
constexpr DWORD kPollMs = 20;
constexpr std::uint16_t kEraseCommandRegister = 0xF0F1;
constexpr int kMessageBoxTextId = 0xFFFF;

// One Tern V1.2 whose erase, program and verify take real time, so a run lasts seconds.
constexpr const char* kSlowTern = R"({"timing": {"busy_us": {"erase": 20000, "program": 20000,
    "verify": 5000}}, "devices": [{"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kQuickTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";

fs::path FreshDir(const std::string& name) {
    const fs::path dir = tavelin::testing::TestFile(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

fs::path Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<fs::path> PartialIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".partial") return entry.path();
    return std::nullopt;
}

bool HasEraseCommand(const std::vector<tavelin::capture::PcapPacket>& packets) {
    return std::any_of(packets.begin(), packets.end(), [](const auto& packet) {
        const auto& setup = packet.header.setup;
        return packet.header.type == 'S' && setup[0] == 0x40 &&
               (setup[4] | (setup[5] << 8)) == kEraseCommandRegister;
    });
}

std::wstring Quoted(const fs::path& path) {
    return L"\"" + path.wstring() + L"\"";
}

// Tavelin.exe with these arguments; with `withStdHandles` its output and errors go to files
// in `dir`, without them it has none, as when started from the Start menu.
class Program {
  public:
    Program(const fs::path& dir, const std::vector<std::wstring>& args, bool withStdHandles)
        : m_out(dir / "out.txt"), m_err(dir / "err.txt") {
        std::wstring commandLine = Quoted(fs::path(TAVELIN_GUI_EXE));
        for (const auto& arg : args) commandLine += L" " + arg;
        // Null handles, not none given: Wine would hand down the test's own.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        HANDLE out = INVALID_HANDLE_VALUE;
        HANDLE err = INVALID_HANDLE_VALUE;
        if (withStdHandles) {
            out = OpenInheritable(m_out);
            err = OpenInheritable(m_err);
            startup.hStdOutput = out;
            startup.hStdError = err;
        }
        m_started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr,
                                     withStdHandles ? TRUE : FALSE, 0, nullptr, nullptr, &startup,
                                     &m_process) != FALSE;
        for (const HANDLE handle : {out, err})
            if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    ~Program() {
        if (!m_started) return;
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, kRunMs);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool Started() const { return m_started; }
    [[nodiscard]] bool Running() const {
        return ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
    }
    // The exit code, once it has ended (-1 if it did not in time).
    [[nodiscard]] int ExitCode() const {
        DWORD code = static_cast<DWORD>(-1);
        if (::WaitForSingleObject(m_process.hProcess, kRunMs) != WAIT_OBJECT_0) return -1;
        (void)::GetExitCodeProcess(m_process.hProcess, &code);
        return static_cast<int>(code);
    }
    [[nodiscard]] std::string Err() const { return Read(m_err); }
    [[nodiscard]] std::string Out() const { return Read(m_out); }

    // Every thread stopped between two system calls, so no write is cut in two; then killed.
    [[nodiscard]] bool SuspendAndTerminate() const {
        using SuspendProcess = LONG(NTAPI*)(HANDLE);
        const auto suspend = reinterpret_cast<SuspendProcess>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSuspendProcess")));
        if (suspend == nullptr || suspend(m_process.hProcess) != 0) return false;
        return ::TerminateProcess(m_process.hProcess, 1) != FALSE &&
               ::WaitForSingleObject(m_process.hProcess, kRunMs) == WAIT_OBJECT_0;
    }

    // The text of the first box the program shows, which is then closed as with its OK button.
    [[nodiscard]] std::optional<std::string> TakeBoxText() const {
        for (DWORD waited = 0; waited < kRunMs && Running(); waited += kPollMs) {
            if (HWND box = FindBox()) {
                wchar_t text[512] = {};
                ::GetDlgItemTextW(box, kMessageBoxTextId, text, 512);
                ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return tavelin::win32::Utf8FromWide(text);
            }
            ::Sleep(kPollMs);
        }
        return std::nullopt;
    }

  private:
    static HANDLE OpenInheritable(const fs::path& path) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    struct Search {
        DWORD processId;
        HWND found;
    };
    // A named CALLBACK function: on i686 a lambda converts only to a cdecl pointer.
    static BOOL CALLBACK TakeVisibleBox(HWND window, LPARAM data) {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (owner != search.processId || std::wstring(name) != L"#32770" ||
            !::IsWindowVisible(window))
            return TRUE;
        search.found = window;
        return FALSE;
    }
    [[nodiscard]] HWND FindBox() const {
        Search search{m_process.dwProcessId, nullptr};
        ::EnumWindows(&TakeVisibleBox, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    fs::path m_out;
    fs::path m_err;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

struct RefusedCapture {
    const char* name;
    const char* capture;  // in the test's folder, which holds scenario.json and image.bin
    const char* reason;
};

const RefusedCapture kRefusedCaptures[] = {
    {"MissingFolder", "nope\\run.pcap", "does not exist"},
    {"Folder", ".", "is a directory"},
    {"TheImage", "image.bin", "is the firmware image itself"},
};

class RefusedCaptureTest : public ::testing::TestWithParam<RefusedCapture> {
  protected:
    std::vector<std::wstring> Args(const fs::path& dir) const {
        Write(dir / "scenario.json", kQuickTern);
        Write(dir / "image.bin", "image");
        return {L"--simulate",    Quoted(dir / "scenario.json"),
                L"--demo-script", Quoted(dir / "image.bin"),
                L"--capture",     Quoted(dir / GetParam().capture)};
    }
    static void ExpectNothingWritten(const fs::path& dir) {
        EXPECT_FALSE(PartialIn(dir)) << "no .partial left";
        EXPECT_EQ(Read(dir / "image.bin"), "image");
    }
};

TEST_P(RefusedCaptureTest, IsSaidOnStderrBeforeTheWindowWithExitTwo) {
    const fs::path dir = FreshDir("stderr");
    const Program program(dir, Args(dir), true);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), tavelin::kExitUsage);
    EXPECT_THAT(program.Err(), HasSubstr("cannot capture into "));
    EXPECT_THAT(program.Err(), HasSubstr(GetParam().reason));
    EXPECT_THAT(program.Out(), ::testing::Not(HasSubstr("demo: done"))) << "no window opened";
    ExpectNothingWritten(dir);
}

TEST_P(RefusedCaptureTest, IsShownInABoxWithoutStderr) {
    const fs::path dir = FreshDir("box");
    const Program program(dir, Args(dir), false);
    ASSERT_TRUE(program.Started());
    const auto text = program.TakeBoxText();
    ASSERT_TRUE(text) << "no box appeared";
    EXPECT_THAT(*text, HasSubstr("cannot capture into "));
    EXPECT_THAT(*text, HasSubstr(GetParam().reason));
    EXPECT_EQ(program.ExitCode(), tavelin::kExitUsage);
    ExpectNothingWritten(dir);
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedCaptureTest, ::testing::ValuesIn(kRefusedCaptures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KilledTavelin, LeavesACaptureReadableToItsLastTransfer) {
    const fs::path dir = FreshDir("killed");
    const fs::path capture = dir / "run.pcap";
    const Program program(dir,
                          {L"--simulate", Quoted(Write(dir / "scenario.json", kSlowTern)),
                           L"--capture", Quoted(capture), L"--demo-script",
                           Quoted(fs::path(TAVELIN_SAMPLES_DIR) / "tern_v1.3.bin")},
                          true);
    ASSERT_TRUE(program.Started());
    bool erasing = false;
    for (DWORD waited = 0; waited < kRunMs && !erasing && program.Running(); waited += kPollMs) {
        std::string error;
        const auto partial = PartialIn(dir);
        const auto packets = partial ? tavelin::capture::ReadPcap(*partial, error) : std::nullopt;
        erasing = packets && HasEraseCommand(*packets);
        if (!erasing) ::Sleep(kPollMs);
    }
    ASSERT_TRUE(erasing) << "the update never reached its erase pass: " << program.Out();
    ASSERT_TRUE(program.SuspendAndTerminate());

    const auto partial = PartialIn(dir);
    ASSERT_TRUE(partial) << "the capture was not left behind";
    std::string error;
    const auto packets = tavelin::capture::ReadPcap(*partial, error);
    ASSERT_TRUE(packets) << "every record whole, up to the last transfer: " << error;
    EXPECT_TRUE(HasEraseCommand(*packets));
    EXPECT_EQ(packets->size() % 2, 0u) << "each transfer written with its completion";
    EXPECT_EQ(packets->back().header.type, 'C');
    EXPECT_FALSE(fs::exists(capture)) << "only an ended program names its capture";
}

}  // namespace
