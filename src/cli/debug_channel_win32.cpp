// SPDX-License-Identifier: Apache-2.0
#include "cli/debug_channel.h"

#include "usb/win32/debugger_diag_sink.h"
#include "usb/win32/win32_usb_api.h"

namespace tavelin::cli {

namespace {

// Both sinks, owned: the shown channel and the debugger output.
class ShownAndDebugger final : public DiagSink {
  public:
    explicit ShownAndDebugger(std::unique_ptr<DiagSink> shown)
        : m_shown(std::move(shown)), m_debugger(usb::win32::RealWin32UsbApi()) {}
    void Write(std::string_view text) override {
        m_shown->Write(text);
        m_debugger.Write(text);
    }

  private:
    std::unique_ptr<DiagSink> m_shown;
    usb::win32::DebuggerDiagSink m_debugger;
};

}  // namespace

std::unique_ptr<DiagSink> PlatformDebugChannel(std::unique_ptr<DiagSink> shown) {
    return std::make_unique<ShownAndDebugger>(std::move(shown));
}

}  // namespace tavelin::cli
