// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/stop_signals.h"
#include "gui/window_host.h"

class QApplication;

namespace tavelin::gui {

// tavelin's side of the start-up: the Qt application and its event loop, the main window
// with its menus, Qt's boxes and file dialog, and the stop signals watched by the loop.
class QtWindowHost final : public WindowHost {
  public:
    // `argc` and `argv` are main's: the application keeps them, and takes its own options.
    QtWindowHost(int& argc, char** argv);
    ~QtWindowHost() override;
    QtWindowHost(const QtWindowHost&) = delete;
    QtWindowHost& operator=(const QtWindowHost&) = delete;

    void ShowProgramText(std::string_view text, bool isError) override;
    [[nodiscard]] std::string CannotStart(const std::vector<std::string>& args) override;
    void StartToolkit() override;
    void ReportFailure(std::string_view message, bool unattended) override;
    [[nodiscard]] std::unique_ptr<ProgramWindow> OpenWindow(SupportRecorder& support,
                                                            const GuiOptions& options) override;

  private:
    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<StopSignals> m_stops;  // ends before the application
};

}  // namespace tavelin::gui
