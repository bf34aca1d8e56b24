// SPDX-License-Identifier: Apache-2.0
#include "gui/win32/win32_window_host.h"

#include <commctrl.h>
#include <ole2.h>

#include <optional>

#include "gui/win32/demo_script.h"
#include "gui/win32/main_dialog.h"
#include "gui/win32/program_output.h"
#include "ui/win32/win32_message_pump.h"
#include "ui/win32/win32_window_services.h"
#include "usb/win32/win32_usb_api.h"

namespace tavelin::gui::win32 {

namespace {

class Win32ProgramWindow final : public ProgramWindow {
  public:
    Win32ProgramWindow(HINSTANCE instance, SupportRecorder& support, const GuiOptions& options)
        : m_window(instance) {
        m_window.AttachSupport(support);
        m_windows.SetOwner(m_window.Window());
        m_window.SetNoticeSource([this] { return m_windows.NoticeWindow(); });
        if (!options.demoImages.empty()) {
            m_demo.emplace(m_window, options.demoImages);
            m_demo->Answer(m_windows);
            m_demo->Start();
        }
    }

    DialogHost& Dialog() override { return m_window; }
    ui::WindowServices& Windows() override { return m_windows; }
    MessagePump& Pump() override { return m_pump; }

  private:
    ui::win32::Win32MessagePump m_pump;
    ui::win32::Win32WindowServices m_windows;
    MainDialog m_window;
    std::optional<DemoScript> m_demo;
};

}  // namespace

Win32WindowHost::Win32WindowHost(HINSTANCE instance)
    : m_instance(instance), m_debugger(usb::win32::RealWin32UsbApi()) {}

Win32WindowHost::~Win32WindowHost() {
    if (m_comStarted) ::OleUninitialize();
}

void Win32WindowHost::ShowProgramText(std::string_view text, bool isError) {
    win32::ShowProgramText(text, isError);
}

// The desktop is always there.
std::string Win32WindowHost::CannotStart(const std::vector<std::string>&) {
    return "";
}

// The system-wide parts: COM for the file dialog, the common control classes of the
// templates, and a restart by the system after an update of Windows.
void Win32WindowHost::StartToolkit() {
    m_comStarted = SUCCEEDED(::OleInitialize(nullptr));
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    (void)::InitCommonControlsEx(&classes);
    (void)::RegisterApplicationRestart(L"", 0);
}

// On stderr when the starter gave one, otherwise in a box, which the demonstration (run with
// its output redirected) never reaches.
void Win32WindowHost::ReportFailure(std::string_view message, bool) {
    win32::ShowProgramText("tavelin: " + std::string(message) + "\n", true);
}

std::unique_ptr<ProgramWindow> Win32WindowHost::OpenWindow(SupportRecorder& support,
                                                           const GuiOptions& options) {
    return std::make_unique<Win32ProgramWindow>(m_instance, support, options);
}

}  // namespace tavelin::gui::win32
