// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/window_host.h"
#include "usb/win32/debugger_diag_sink.h"

namespace tavelin::gui::win32 {

// Tavelin.exe's side of the start-up: COM and the common controls, the window of template
// 102 with its system and log menus, the native boxes and file dialog, and a debugger's view
// of the debug channel, as Windows programs have.
class Win32WindowHost final : public WindowHost {
  public:
    explicit Win32WindowHost(HINSTANCE instance);
    ~Win32WindowHost() override;
    Win32WindowHost(const Win32WindowHost&) = delete;
    Win32WindowHost& operator=(const Win32WindowHost&) = delete;

    void ShowProgramText(std::string_view text, bool isError) override;
    [[nodiscard]] std::string CannotStart(const std::vector<std::string>& args) override;
    void StartToolkit() override;
    void ReportFailure(std::string_view message, bool unattended) override;
    [[nodiscard]] DiagSink* Debugger() override { return &m_debugger; }
    [[nodiscard]] std::unique_ptr<ProgramWindow> OpenWindow(SupportRecorder& support,
                                                            const GuiOptions& options) override;

  private:
    HINSTANCE m_instance;
    usb::win32::DebuggerDiagSink m_debugger;
    bool m_comStarted = false;
};

}  // namespace tavelin::gui::win32
