// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog/dialog_host.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "gui/gui_options.h"
#include "gui/support_recorder.h"
#include "ui/window_services.h"

namespace tavelin::gui {

// The main window as a host opened it, with its menu, its boxes and file dialog, and the
// demonstration when one was asked for. Ends before the support recorder it works on.
class ProgramWindow {
  public:
    virtual ~ProgramWindow() = default;
    [[nodiscard]] virtual DialogHost& Dialog() = 0;
    [[nodiscard]] virtual ui::WindowServices& Windows() = 0;
    [[nodiscard]] virtual MessagePump& Pump() = 0;
};

// What one window program's toolkit brings to the start-up both share (RunWindowProgram).
class WindowHost {
  public:
    virtual ~WindowHost() = default;

    // Text answered before the toolkit starts (--help, --version, a wrong command line): on
    // the standard stream it belongs to, or in a box where the program has none.
    virtual void ShowProgramText(std::string_view text, bool isError) = 0;
    // Why the toolkit cannot start (no display), in one line; "" when it can.
    [[nodiscard]] virtual std::string CannotStart(const std::vector<std::string>& args) = 0;
    // The toolkit and its system-wide set-up, for as long as the host lives.
    virtual void StartToolkit() = 0;
    // A failure that ends the program once the toolkit runs, also where a program started
    // from the desktop has no terminal: `message` is a clause to follow "tavelin: ". An
    // unattended demonstration must not wait for a user to answer it.
    virtual void ReportFailure(std::string_view message, bool unattended) = 0;
    // Where the system's debugger reads the debug channel; nullptr when it has none.
    [[nodiscard]] virtual DiagSink* Debugger() { return nullptr; }
    // The hidden main window, working on `support`'s platform and channels.
    [[nodiscard]] virtual std::unique_ptr<ProgramWindow> OpenWindow(SupportRecorder& support,
                                                                    const GuiOptions& options) = 0;
};

}  // namespace tavelin::gui
