// SPDX-License-Identifier: Apache-2.0
#include "gui/qt/qt_window_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "gui/demo_steps.h"
#include "gui/qt/demo_script.h"
#include "gui/qt/main_window.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/auto_answer_window_services.h"
#include "ui/qt/qt_message_pump.h"
#include "ui/qt/qt_window_services.h"

namespace tavelin::gui {

namespace {

// A stop signal ends the program between runs and is refused, with a log row, during one.
void WatchStopSignals(StopSignals& stops, MainWindow& window) {
    if (stops.ReadDescriptor() < 0) return;
    auto* notifier = new QSocketNotifier(stops.ReadDescriptor(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&stops, &window] {
        for (int number = stops.Take(); number != 0; number = stops.Take()) {
            const std::string refusal = RefusedStopText(number);
            if (window.StopRequested(refusal)) {
                QApplication::quit();
            } else {
                std::fprintf(stderr, "tavelin: %s\n", refusal.c_str());
            }
        }
    });
}

// The demonstration answers every box itself, after a look.
class QtProgramWindow final : public ProgramWindow {
  public:
    QtProgramWindow(SupportRecorder& support, const GuiOptions& options, StopSignals& stops)
        : m_demo(!options.demoImages.empty()), m_window(support) {
        m_boxes.SetOwner(&m_window);
        WatchStopSignals(stops, m_window);
        if (m_demo) (new DemoScript(m_window, m_demoBoxes, options.demoImages))->Start();
    }

    DialogHost& Dialog() override { return m_window; }
    ui::WindowServices& Windows() override {
        return m_demo ? static_cast<ui::WindowServices&>(m_demoBoxes) : m_boxes;
    }
    MessagePump& Pump() override { return m_pump; }

  private:
    ui::qt::QtMessagePump m_pump;
    ui::qt::QtWindowServices m_boxes;
    ui::qt::AutoAnswerWindowServices m_demoBoxes{m_boxes, std::nullopt, kDemoAnswerDelayMs};
    bool m_demo;
    MainWindow m_window;
};

}  // namespace

QtWindowHost::QtWindowHost(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

QtWindowHost::~QtWindowHost() = default;

void QtWindowHost::ShowProgramText(std::string_view text, bool isError) {
    std::fwrite(text.data(), 1, text.size(), isError ? stderr : stdout);
}

// The toolkit would abort without a display.
std::string QtWindowHost::CannotStart(const std::vector<std::string>& args) {
    return MissingDisplay(args);
}

void QtWindowHost::StartToolkit() {
    m_application = std::make_unique<QApplication>(m_argc, m_argv);
    QApplication::setApplicationName(QStringLiteral("Tavelin"));
    QApplication::setWindowIcon(ui::qt::AppIcon());
    m_stops = std::make_unique<StopSignals>();
}

// On stderr and in a box: a program started from the desktop has no terminal to read. The
// unattended demonstration answers this box as its others, and names it on stdout.
void QtWindowHost::ReportFailure(std::string_view message, bool unattended) {
    const std::string text(message);
    std::fprintf(stderr, "tavelin: %s\n", text.c_str());
    QString sentence = QString::fromStdString(text);
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tavelin"), sentence);
    if (unattended) {
        std::printf("demo: box: %s\n", text.c_str());
        std::fflush(stdout);
        QTimer::singleShot(kDemoAnswerDelayMs, &box, &QMessageBox::accept);
    }
    box.exec();
}

std::unique_ptr<ProgramWindow> QtWindowHost::OpenWindow(SupportRecorder& support,
                                                        const GuiOptions& options) {
    return std::make_unique<QtProgramWindow>(support, options, *m_stops);
}

}  // namespace tavelin::gui
