// tavelin: the window program. Runs on simulated controllers with --simulate, otherwise on
// the real USB backend when the build has one.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog/dialog_services.h"
#include "base/diag_sink.h"
#include "gui/demo_script.h"
#include "gui/gui_backend.h"
#include "gui/gui_options.h"
#include "gui/main_window.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/auto_answer_window_services.h"
#include "ui/qt/qt_message_pump.h"
#include "ui/qt/qt_window_services.h"

namespace {

using namespace tavelin;

// How long the demonstration leaves each box on screen.
constexpr int kDemoAnswerDelayMs = 700;

void ReportStartFailure(const std::string& message) {
    std::fprintf(stderr, "tavelin: %s\n", message.c_str());
    QMessageBox::critical(nullptr, QStringLiteral("Tavelin"), QString::fromStdString(message));
}

int RunWindow(const gui::GuiOptions& options, gui::GuiBackend& backend) {
    NullDiagSink debug;
    NullDiagSink trace;
    ui::qt::QtMessagePump pump;
    ui::qt::QtWindowServices boxes;
    ui::qt::AutoAnswerWindowServices demoBoxes(boxes, std::nullopt, kDemoAnswerDelayMs);
    const bool demo = !options.demoImages.empty();
    ui::WindowServices& windows = demo ? static_cast<ui::WindowServices&>(demoBoxes) : boxes;
    DialogServices services{windows, *backend.platform, *backend.clock, pump,
                            Diagnostics{debug, trace}};
    services.permissionDenied = backend.permissionDenied;
    gui::MainWindow window(services);
    boxes.SetOwner(&window);
    window.show();
    if (demo) (new gui::DemoScript(window, demoBoxes, options.demoImages))->Start();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // The usage text must not need a display.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(gui::kUsage, stdout);
            return 0;
        }
    }
    // QApplication takes its own options (-platform, -style, ...) out of argv first.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelin"));
    QApplication::setWindowIcon(ui::qt::AppIcon());
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    std::string error;
    const auto options = gui::ParseGuiOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "tavelin: %s\n%s", error.c_str(), gui::kUsage);
        return 2;
    }
    auto backend = gui::CreateGuiBackend(*options, error);
    if (!backend) {
        ReportStartFailure(error);
        return 1;
    }
    return RunWindow(*options, *backend);
}
