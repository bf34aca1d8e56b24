// SPDX-License-Identifier: Apache-2.0
#include "usb/win32/debugger_diag_sink.h"

#include <string>

#include "base/win32/wide_text.h"

namespace tavelin::usb::win32 {

void DebuggerDiagSink::Write(std::string_view text) {
    const std::wstring wide = tavelin::win32::WideFromUtf8(text);
    m_api.outputDebugString(wide.c_str());
}

}  // namespace tavelin::usb::win32
