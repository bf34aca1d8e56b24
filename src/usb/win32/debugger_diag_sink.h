// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/diag_sink.h"
#include "usb/win32/win32_usb_api.h"

namespace tavelin::usb::win32 {

// The debug channel on the debugger output (OutputDebugStringW): one wide text per call, no
// line end added, as a debugger or DebugView shows the "[ORV]" texts.
class DebuggerDiagSink final : public DiagSink {
  public:
    explicit DebuggerDiagSink(const Win32UsbApi& api) : m_api(api) {}
    void Write(std::string_view text) override;

  private:
    const Win32UsbApi& m_api;
};

}  // namespace tavelin::usb::win32
