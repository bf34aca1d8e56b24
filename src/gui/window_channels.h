// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>
#include <vector>

#include "base/diag_sink.h"
#include "gui/support_recorder.h"

namespace tavelin::gui {

// The diagnostic channels of a window session: both kept for "Save diagnostics...", both on
// stderr with -v, and the debug channel also where the system's debugger reads it.
class WindowChannels {
  public:
    // `debugger` may be nullptr; it and `support` must outlive the channels.
    WindowChannels(SupportRecorder& support, DiagSink* debugger, bool verbose);
    WindowChannels(const WindowChannels&) = delete;
    WindowChannels& operator=(const WindowChannels&) = delete;

    [[nodiscard]] Diagnostics Channels() { return {m_debug, m_trace}; }

  private:
    class FanOut final : public DiagSink {
      public:
        void Add(DiagSink& sink) { m_sinks.push_back(&sink); }
        void Write(std::string_view text) override;

      private:
        std::vector<DiagSink*> m_sinks;
    };

    StderrDiagSink m_debugOut{true};  // the debug channel's texts carry no line end
    StderrDiagSink m_traceOut{false};
    FanOut m_debug;
    FanOut m_trace;
};

}  // namespace tavelin::gui
