// SPDX-License-Identifier: Apache-2.0
#include "gui/qt/demo_script.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "ui/qt/auto_answer_window_services.h"

namespace tavelin::gui {

namespace {

// Plays a scripted demonstration on the window: a timer set by Start runs the shared demo steps,
// which act through Click, AnswerNextFile, Pause and Print. All of it runs in the window's event
// loop, so waits must keep that loop turning.
const char* ObjectName(DemoButton button) {
    switch (button) {
        case DemoButton::ScanDevice:
            return "btnScanDevice";
        case DemoButton::Browse:
            return "btnBrowse";
        case DemoButton::StartUpdate:
            return "btnStartUpdate";
    }
    return "";
}

}  // namespace

DemoScript::DemoScript(QWidget& window, ui::qt::AutoAnswerWindowServices& services,
                       std::vector<std::filesystem::path> images)
    : QObject(&window), m_window(window), m_services(services), m_images(std::move(images)) {}

void DemoScript::Start() {
    QTimer::singleShot(kDemoStartDelayMs, this, [this] { RunDemoSteps(*this, m_images); });
}

void DemoScript::Click(DemoButton button) {
    auto* widget = m_window.findChild<QPushButton*>(QString::fromUtf8(ObjectName(button)));
    // A missing or disabled button is passed over silently. The connected handlers run before
    // click() returns, so a modal box holds the script here.
    if (widget != nullptr && widget->isEnabled()) widget->click();
}

void DemoScript::AnswerNextFile(const std::filesystem::path& file) {
    m_services.SetFile(file);
}

void DemoScript::Pause(int ms) {
    // A nested loop, since sleeping would freeze painting and timers.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void DemoScript::Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tavelin::gui
