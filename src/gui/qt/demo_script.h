// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <filesystem>
#include <vector>

#include "gui/demo_steps.h"

class QWidget;

namespace tavelin::ui::qt {
class AutoAnswerWindowServices;
}

namespace tavelin::gui {

// The Qt side of the demonstration (gui/demo_steps.h): clicks the window's buttons by object
// name and answers the file dialog through the auto-answering services. Owned by the window.
class DemoScript final : public QObject, private DemoActions {
    Q_OBJECT

  public:
    DemoScript(QWidget& window, ui::qt::AutoAnswerWindowServices& services,
               std::vector<std::filesystem::path> images);

    // Runs the script from the window's event loop, kDemoStartDelayMs after it has started.
    void Start();

  private:
    void Click(DemoButton button) override;
    void AnswerNextFile(const std::filesystem::path& file) override;
    void Pause(int ms) override;
    void Print(std::string_view text) override;

    QWidget& m_window;
    ui::qt::AutoAnswerWindowServices& m_services;
    std::vector<std::filesystem::path> m_images;
};

}  // namespace tavelin::gui
