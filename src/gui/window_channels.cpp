// SPDX-License-Identifier: Apache-2.0
#include "gui/window_channels.h"

namespace tavelin::gui {

WindowChannels::WindowChannels(SupportRecorder& support, DiagSink* debugger, bool verbose) {
    m_debug.Add(support.Debug());
    m_trace.Add(support.Trace());
    if (debugger != nullptr) m_debug.Add(*debugger);
    if (verbose) {
        m_debug.Add(m_debugOut);
        m_trace.Add(m_traceOut);
    }
}

void WindowChannels::FanOut::Write(std::string_view text) {
    for (DiagSink* sink : m_sinks) sink->Write(text);
}

}  // namespace tavelin::gui
