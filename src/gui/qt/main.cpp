// SPDX-License-Identifier: Apache-2.0
// tavelin: the window program. Runs on simulated controllers with --simulate, otherwise on
// the real USB backend when the build has one.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog/c_tavelin_app.h"
#include "app/dialog/dialog_services.h"
#include "base/diag_sink.h"
#include "gui/gui_backend.h"
#include "gui/gui_options.h"
#include "gui/qt/demo_script.h"
#include "gui/qt/main_window.h"
#include "gui/session_capture.h"
#include "gui/support_recorder.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/auto_answer_window_services.h"
#include "ui/qt/qt_message_pump.h"
#include "ui/qt/qt_window_services.h"

namespace {

using namespace tavelin;

constexpr int kExitUsage = 2;
constexpr int kExitNoBackend = 1;

void ReportStartFailure(const std::string& message) {
    std::fprintf(stderr, "tavelin: %s\n", message.c_str());
    QString sentence = QString::fromStdString(message);
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    QMessageBox::critical(nullptr, QStringLiteral("Tavelin"), sentence);
}

int RunWindow(const gui::GuiOptions& options, gui::GuiBackend& backend) {
    gui::SessionCapture session(options, backend);
    gui::SupportRecorder support(session.Platform(*backend.platform), *backend.clock);
    StderrDiagSink debugOut(true);
    StderrDiagSink traceOut(false);
    TeeDiagSink debug(support.Debug(), debugOut);
    TeeDiagSink trace(support.Trace(), traceOut);
    ui::qt::QtMessagePump pump;
    ui::qt::QtWindowServices boxes;
    ui::qt::AutoAnswerWindowServices demoBoxes(boxes, std::nullopt, gui::kDemoAnswerDelayMs);
    const bool demo = !options.demoImages.empty();
    ui::WindowServices& windows = demo ? static_cast<ui::WindowServices&>(demoBoxes) : boxes;
    const Diagnostics diagnostics =
        options.verbose ? Diagnostics{debug, trace} : Diagnostics{support.Debug(), support.Trace()};
    DialogServices services{windows, support.Platform(), *backend.clock, pump, diagnostics};
    services.permissionDenied = backend.permissionDenied;
    services.usbUnreachable = backend.usbUnreachable;
    gui::MainWindow window(support);
    boxes.SetOwner(&window);
    if (demo) (new gui::DemoScript(window, demoBoxes, options.demoImages))->Start();
    (void)CTavelinApp().InitInstance(window, services);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The usage text and the version must not need a display.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answer = gui::ImmediateAnswer(args)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    // Ours first: a wrong argument or a missing display is answered without the toolkit,
    // which would abort without a display.
    std::string error;
    const auto options = gui::ParseGuiOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "tavelin: %s\n%s", error.c_str(), gui::kUsage);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(gui::kUsage, stdout);
        return 0;
    }
    if (const std::string missing = gui::MissingDisplay(args); !missing.empty()) {
        std::fprintf(stderr, "tavelin: %s\n", missing.c_str());
        return kExitNoBackend;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelin"));
    QApplication::setWindowIcon(ui::qt::AppIcon());
    auto backend = gui::CreateGuiBackend(*options, error);
    if (!backend) {
        ReportStartFailure(error);
        return kExitNoBackend;
    }
    return RunWindow(*options, *backend);
}
