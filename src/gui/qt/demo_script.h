// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <filesystem>
#include <vector>

class QWidget;

namespace tavelin::ui::qt {
class AutoAnswerWindowServices;
}

namespace tavelin::gui {

// Drives the window unattended, for screenshots: for each image, "Scan Device", "Browse"
// (answered with the image), and "Start Update" when the image was accepted; then a last
// scan. Boxes are answered by the auto-answering services. Prints "demo: done" on stdout and
// leaves the window open for the picture.
class DemoScript final : public QObject {
    Q_OBJECT

  public:
    static constexpr int kStartDelayMs = 800;
    static constexpr int kStepPauseMs = 400;
    static constexpr int kRestartWaitMs = 2500;

    DemoScript(QWidget& window, ui::qt::AutoAnswerWindowServices& services,
               std::vector<std::filesystem::path> images);

    void Start();

  private:
    void Run();
    void Click(const char* objectName);
    void Pause(int ms) const;

    QWidget& m_window;
    ui::qt::AutoAnswerWindowServices& m_services;
    std::vector<std::filesystem::path> m_images;
};

}  // namespace tavelin::gui
