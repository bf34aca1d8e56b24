// SPDX-License-Identifier: Apache-2.0
// The start-up both window programs share, on a host of headless controls: what each kind of
// command line ends in (the exit code, what is said and where), and the window's wiring to
// the capture and the diagnostic channels.
#include "gui/window_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog/c_tavelin_dlg.h"
#include "base/exit_codes.h"
#include "base/path_text.h"
#include "capture/pcap_reader.h"
#include "support/temp_file.h"
#include "ui/headless/headless_button.h"
#include "ui/headless/headless_combo_box.h"
#include "ui/headless/headless_edit_box.h"
#include "ui/headless/headless_message_pump.h"
#include "ui/headless/headless_progress_bar.h"
#include "ui/headless/headless_window_services.h"
#include "ui/my_msg_list.h"

namespace tavelin::gui {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kOneTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";

using WhileOpen = std::function<void(CTavelinDlg&)>;

// The window: headless controls, boxes and pump; while "open" it runs the test's action.
class HeadlessWindow final : public ProgramWindow, private DialogHost {
  public:
    // An empty action is allowed: DoModal then opens and closes the window with nothing in
    // between.
    explicit HeadlessWindow(WhileOpen whileOpen) : m_whileOpen(std::move(whileOpen)) {}

    // DialogHost is a private base, so callers outside the class reach it only through this
    // reference; the window is its own dialog host.
    DialogHost& Dialog() override { return *this; }
    ui::WindowServices& Windows() override { return m_windows; }
    MessagePump& Pump() override { return m_pump; }

  private:
    DialogControls Controls() override {
        // The list is positional: its order has to follow that of DialogControls.
        return {m_log,  m_scan,      m_device,   m_browse, m_start,
                m_path, m_fwVersion, m_progress, m_builtin};
    }
    // There is no message loop. The action runs in the caller's thread and the dialog closes as
    // soon as it returns, so the whole run is one synchronous call.
    int DoModal(CTavelinDlg& dialog) override {
        if (m_whileOpen) m_whileOpen(dialog);
        return 0;
    }

    WhileOpen m_whileOpen;
    ui::headless::HeadlessWindowServices m_windows;
    ui::headless::HeadlessMessagePump m_pump;
    ui::myMsgList m_log;
    ui::headless::HeadlessButton m_scan{"btnScanDevice", nullptr};
    ui::headless::HeadlessComboBox m_device{"comboDevice", nullptr};
    ui::headless::HeadlessButton m_browse{"btnBrowse", nullptr};
    ui::headless::HeadlessButton m_start{"btnStartUpdate", nullptr};
    ui::headless::HeadlessEditBox m_path{"editBinPath", nullptr};
    ui::headless::HeadlessEditBox m_fwVersion{"editFwVersion", nullptr};
    ui::headless::HeadlessProgressBar m_progress{"progress", nullptr};
    ui::headless::HeadlessComboBox m_builtin{"comboBuiltinBin", nullptr};
};

// Records what the start-up asks of its host.
class RecordingHost final : public WindowHost {
  public:
    struct Said {
        std::string text;
        bool isError = false;
    };
    struct Failure {
        std::string message;
        bool unattended = false;
    };

    // The text is copied, since a view may not outlive the call.
    void ShowProgramText(std::string_view text, bool isError) override {
        programText.push_back({std::string(text), isError});
    }
    // Empty means the toolkit can start; with anything else the tests expect the run to end before
    // StartToolkit.
    std::string CannotStart(const std::vector<std::string>&) override { return cannotStart; }
    void StartToolkit() override { ++toolkitStarts; }
    void ReportFailure(std::string_view message, bool unattended) override {
        failures.push_back({std::string(message), unattended});
    }
    // The sink belongs to the host, so what it recorded can be read after the run has ended.
    DiagSink* Debugger() override { return &debugger; }
    std::unique_ptr<ProgramWindow> OpenWindow(SupportRecorder& support,
                                              const GuiOptions&) override {
        ++windowsOpened;
        // The lambda keeps the host and the recorder by reference, so both must outlive the
        // window. The backend is read when the dialog runs, not when the window is made, and
        // before the test's action.
        return std::make_unique<HeadlessWindow>([this, &support](CTavelinDlg& dialog) {
            backendText = support.Session().backend;
            if (whileOpen) whileOpen(dialog);
        });
    }

    std::string cannotStart;
    WhileOpen whileOpen;
    std::vector<Said> programText;
    std::vector<Failure> failures;
    int toolkitStarts = 0;
    int windowsOpened = 0;
    std::string backendText;  // what the session told the support recorder
    RecordingDiagSink debugger;
};

// A folder of the running case's own, with a scenario of one controller and an image.
fs::path CaseDir() {
    // Starts from an empty folder each time, so a second call in one case would delete what the
    // run wrote; a test that looks into the folder keeps the returned path and builds its
    // arguments and checks from it.
    fs::path dir = tavelin::testing::TestFile("dir");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "scenario.json") << kOneTern;
    std::ofstream(dir / "image.bin") << "image";
    return dir;
}

// "{dir}" at the start of an argument stands for the case's folder.
std::vector<std::string> InDir(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& arg : args) {
        // rfind from position 0 is a test for the prefix, whose length is 6: "{dir}/nope/run.pcap"
        // becomes the folder joined with "nope/run.pcap". Arguments without it, such as
        // "--simulate", go through unchanged.
        out.push_back(arg.rfind("{dir}/", 0) == 0 ? Utf8FromPath(dir / arg.substr(6)) : arg);
    }
    return out;
}

struct BeforeToolkitRow {
    const char* name;
    std::vector<std::string> args;
    const char* cannotStart;  // what the host says keeps its toolkit from starting
    int exitCode;
    const char* textStart;
    bool isError;
};

// The rows fix the order of the start-up checks. "HelpNeedsNoDisplay" and "UsageBeforeDisplay" run
// on a host that cannot start, yet expect the help and the usage error, so the command line is
// judged first; only "NoDisplay", whose arguments are valid, gets the host's reason.
const BeforeToolkitRow kBeforeToolkitRows[] = {
    {"Help", {"--simulate", "--help"}, "", kExitSuccess, "Usage: tavelin [", false},
    {"HelpNeedsNoDisplay", {"-h"}, "no display", kExitSuccess, "Usage: tavelin [", false},
    {"MisspeltOption",
     {"--simualte"},
     "",
     kExitUsage,
     "tavelin: unknown argument \"--simualte\"\nUsage: tavelin [",
     true},
    {"MissingPath", {"--capture"}, "", kExitUsage, "tavelin: --capture needs the path", true},
    {"UsageBeforeDisplay", {"--simualte"}, "no display", kExitUsage, "tavelin: unknown", true},
    {"NoDisplay",
     {"--simulate"},
     "no display to open the window on",
     kExitCannotStart,
     "tavelin: no display to open the window on\n",
     true},
};

class BeforeTheToolkitTest : public ::testing::TestWithParam<BeforeToolkitRow> {};

TEST_P(BeforeTheToolkitTest, IsAnsweredOnceOnItsStreamWithItsCode) {
    const BeforeToolkitRow& row = GetParam();
    RecordingHost host;
    host.cannotStart = row.cannotStart;
    EXPECT_EQ(RunWindowProgram(host, row.args), row.exitCode);
    ASSERT_EQ(host.programText.size(), 1u);
    EXPECT_THAT(host.programText[0].text, StartsWith(row.textStart));
    EXPECT_THAT(host.programText[0].text, EndsWith("\n"));
    EXPECT_EQ(host.programText[0].isError, row.isError);
    // Text goes out through ShowProgramText here, because ReportFailure is for failures after the
    // toolkit has started.
    EXPECT_EQ(host.toolkitStarts, 0);
    EXPECT_TRUE(host.failures.empty());
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, BeforeTheToolkitTest,
                         ::testing::ValuesIn(kBeforeToolkitRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureRow {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;  // part of the reported failure
    bool unattended;
};

// `unattended` is true in just the two rows with --demo-script. An unusable scenario ends in
// kExitCannotStart, a refused capture in kExitUsage. CaseDir makes neither missing.json nor the
// folder nope.
const FailureRow kFailureRows[] = {
    {"NoBackend",
     {"--simulate", "{dir}/missing.json"},
     kExitCannotStart,
     "cannot use the scenario ",
     false},
    {"NoBackendInTheDemo",
     {"--simulate", "{dir}/missing.json", "--demo-script", "{dir}/image.bin"},
     kExitCannotStart,
     "cannot use the scenario ",
     true},
    {"CaptureRefused",
     {"--simulate", "{dir}/scenario.json", "--capture", "{dir}/nope/run.pcap"},
     kExitUsage,
     "does not exist",
     false},
    {"CaptureOfTheImage",
     {"--simulate", "{dir}/scenario.json", "--capture", "{dir}/image.bin", "--demo-script",
      "{dir}/image.bin"},
     kExitUsage,
     "is the firmware image itself",
     true},
};

class BeforeTheWindowTest : public ::testing::TestWithParam<FailureRow> {};

TEST_P(BeforeTheWindowTest, IsReportedByTheToolkitAndOpensNoWindow) {
    const FailureRow& row = GetParam();
    RecordingHost host;
    // CaseDir runs as an argument, so the folder is filled before the program starts.
    EXPECT_EQ(RunWindowProgram(host, InDir(row.args, CaseDir())), row.exitCode);
    EXPECT_EQ(host.toolkitStarts, 1);
    // The scenario and the capture are checked after the toolkit has started but before
    // OpenWindow.
    EXPECT_EQ(host.windowsOpened, 0);
    EXPECT_TRUE(host.programText.empty());
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_THAT(host.failures[0].message, HasSubstr(row.message));
    EXPECT_EQ(host.failures[0].unattended, row.unattended);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BeforeTheWindowTest, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return std::string(info.param.name); });

class CaptureNotCompletedTest : public ::testing::TestWithParam<bool> {};

// The final name is taken while the window runs: after it closes, a box says the capture
// could not be completed, and the exit code does.
TEST_P(CaptureNotCompletedTest, EndsWithABoxAndExitFive) {
    const bool demo = GetParam();
    const fs::path dir = CaseDir();
    std::vector<std::string> args =
        InDir({"--simulate", "{dir}/scenario.json", "--capture", "{dir}/run.pcap"}, dir);
    // Appended after InDir has run, so the path is joined here and not written with "{dir}".
    if (demo) args.insert(args.end(), {"--demo-script", Utf8FromPath(dir / "image.bin")});
    RecordingHost host;
    // The name has to be free at the start, or the check before the window would refuse it.
    host.whileOpen = [&dir](CTavelinDlg& dialog) {
        dialog.OnScanDevice();
        // A folder with something in it now stands at the final name, and a file cannot be renamed
        // over it; a plain file there might simply be replaced.
        fs::create_directories(dir / "run.pcap" / "taken");
    };
    EXPECT_EQ(RunWindowProgram(host, args), kExitCaptureFailed);
    // Unlike a refused capture, this failure comes after the window was opened.
    EXPECT_EQ(host.windowsOpened, 1);
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_THAT(host.failures[0].message, StartsWith("cannot rename the capture "));
    EXPECT_THAT(host.failures[0].message, EndsWith("."));
    EXPECT_EQ(host.failures[0].unattended, demo);
}

INSTANTIATE_TEST_SUITE_P(Runs, CaptureNotCompletedTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Demo" : "ByAUser"; });

// The window's scan reaches the capture file through the support recorder, and the session
// names its backend.
TEST(WindowProgramTest, TheWindowWorksThroughTheCapture) {
    const fs::path dir = CaseDir();
    RecordingHost host;
    host.whileOpen = [](CTavelinDlg& dialog) { dialog.OnScanDevice(); };
    const auto args =
        InDir({"--simulate", "{dir}/scenario.json", "--capture", "{dir}/run.pcap"}, dir);
    ASSERT_EQ(RunWindowProgram(host, args), kExitSuccess);
    EXPECT_TRUE(host.failures.empty());
    std::string error;
    // Read under its final name: a successful run has renamed the capture by then.
    const auto packets = capture::ReadPcap(dir / "run.pcap", error);
    ASSERT_TRUE(packets) << error;
    EXPECT_FALSE(packets->empty());
    // args[0] is "--simulate", so args[1] is the scenario's path as InDir expanded it.
    EXPECT_EQ(host.backendText, "simulated controllers, scenario " + args[1]);
}

class ChannelsTest : public ::testing::TestWithParam<bool> {};

// The debug channel always reaches the host's debugger; stderr hears the channels only
// with -v.
TEST_P(ChannelsTest, ReachStderrOnlyWhenVerbose) {
    const bool verbose = GetParam();
    const fs::path dir = CaseDir();
    std::vector<std::string> args = InDir({"--simulate", "{dir}/scenario.json"}, dir);
    if (verbose) args.emplace_back("-v");
    RecordingHost host;
    host.whileOpen = [](CTavelinDlg& dialog) { dialog.OnScanDevice(); };
    ::testing::internal::CaptureStderr();
    // Nothing is asserted until stderr has been given back: leaving the test early would keep it
    // redirected into the following cases.
    const int exitCode = RunWindowProgram(host, args);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(exitCode, kExitSuccess);
    const std::string debugText = host.debugger.Text();
    // Checked in both runs, since the debugger has to be fed without -v too; it also comes before
    // the first call is taken from the list.
    ASSERT_FALSE(debugText.empty());
    const std::string firstCall = host.debugger.Calls().front();
    if (verbose) {
        // One call stands for the rest: the first one the debugger got has to be on stderr, ended
        // by a newline.
        EXPECT_THAT(errors, HasSubstr(firstCall + "\n"));
    } else {
        // A quiet run must leave stderr fully empty, not just free of channel lines.
        EXPECT_EQ(errors, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ChannelsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Verbose" : "Quiet"; });

}  // namespace
}  // namespace tavelin::gui
