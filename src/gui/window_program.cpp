// SPDX-License-Identifier: Apache-2.0
#include "gui/window_program.h"

#include "app/dialog/c_tavelin_app.h"
#include "app/dialog/dialog_services.h"
#include "base/exit_codes.h"
#include "gui/gui_backend.h"
#include "gui/session_capture.h"
#include "gui/session_facts.h"
#include "gui/window_channels.h"

namespace tavelin::gui {

namespace {

void RunWindow(WindowHost& host, const GuiOptions& options, GuiBackend& backend,
               SessionCapture& session) {
    SupportRecorder support(session.Platform(*backend.platform), *backend.clock);
    WindowChannels channels(support, host.Debugger(), options.verbose);
    const std::unique_ptr<ProgramWindow> window = host.OpenWindow(support, options);
    DialogServices services{window->Windows(), support.Platform(), *backend.clock, window->Pump(),
                            channels.Channels()};
    services.permissionDenied = backend.permissionDenied;
    services.usbUnreachable = backend.usbUnreachable;
    support.Session().backend = BackendText(options);
    services.session = &support.Session();
    (void)CTavelinApp().InitInstance(window->Dialog(), services);
}

}  // namespace

int RunWindowProgram(WindowHost& host, const std::vector<std::string>& args) {
    if (const auto answer = ImmediateAnswer(args)) {
        host.ShowProgramText(*answer, false);
        return kExitSuccess;
    }
    // Ours first: a wrong argument or a missing display is answered without the toolkit,
    // which would abort without a display.
    std::string error;
    const auto options = ParseGuiOptions(args, error);
    if (!options) {
        host.ShowProgramText("tavelin: " + error + "\n" + kUsage, true);
        return kExitUsage;
    }
    if (options->help) {
        host.ShowProgramText(kUsage, false);
        return kExitSuccess;
    }
    if (const std::string missing = host.CannotStart(args); !missing.empty()) {
        host.ShowProgramText("tavelin: " + missing + "\n", true);
        return kExitCannotStart;
    }
    host.StartToolkit();
    const bool unattended = !options->demoImages.empty();
    auto backend = CreateGuiBackend(*options, error);
    if (!backend) {
        host.ReportFailure(error, unattended);
        return kExitCannotStart;
    }
    // Before the window: a capture that cannot be written is said now, not lost at the end.
    const auto session = SessionCapture::Open(*options, *backend, error);
    if (!session) {
        host.ReportFailure(error, unattended);
        return kExitUsage;
    }
    RunWindow(host, *options, *backend, *session);
    if (!session->Finish(error)) {
        host.ReportFailure(error + ".", unattended);
        return kExitCaptureFailed;
    }
    return kExitSuccess;
}

}  // namespace tavelin::gui
