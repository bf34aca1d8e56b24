// SPDX-License-Identifier: Apache-2.0
#include "gui/demo_script.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "ui/qt/auto_answer_window_services.h"

namespace tavelin::gui {

DemoScript::DemoScript(QWidget& window, ui::qt::AutoAnswerWindowServices& services,
                       std::vector<std::filesystem::path> images)
    : QObject(&window), m_window(window), m_services(services), m_images(std::move(images)) {}

void DemoScript::Start() {
    QTimer::singleShot(kStartDelayMs, this, &DemoScript::Run);
}

void DemoScript::Run() {
    for (const std::filesystem::path& image : m_images) {
        Click("btnScanDevice");
        m_services.SetFile(image);
        Click("btnBrowse");
        Click("btnStartUpdate");
    }
    // The flashed controller restarts into its new firmware before it can be listed again.
    Pause(kRestartWaitMs);
    Click("btnScanDevice");
    std::fputs("demo: done\n", stdout);
    std::fflush(stdout);
}

void DemoScript::Click(const char* objectName) {
    auto* button = m_window.findChild<QPushButton*>(QString::fromUtf8(objectName));
    // A disabled button is skipped, as it would ignore a real click.
    if (button != nullptr && button->isEnabled()) button->click();
    Pause(kStepPauseMs);
}

void DemoScript::Pause(int ms) const {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace tavelin::gui
