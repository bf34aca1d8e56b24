// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// One diagnostic channel. The core never prints: the transport and the update run write to
// the debug channel ("[ORV]..." texts, one call per text), the ISP operations to the trace
// channel (a stream of pieces). Neither is shown to the user.
class DiagSink {
  public:
    virtual ~DiagSink() = default;
    virtual void Write(std::string_view text) = 0;
};

class NullDiagSink final : public DiagSink {
  public:
    void Write(std::string_view) override {}
};

// Writes each text to stderr as it comes; the debug channel adds a line end per call, since
// its texts carry none and would otherwise run together.
class StderrDiagSink final : public DiagSink {
  public:
    explicit StderrDiagSink(bool lineEndPerCall) : m_lineEndPerCall(lineEndPerCall) {}
    void Write(std::string_view text) override;

  private:
    bool m_lineEndPerCall;
};

// Keeps every call, for tests.
class RecordingDiagSink final : public DiagSink {
  public:
    void Write(std::string_view text) override { m_calls.emplace_back(text); }
    [[nodiscard]] const std::vector<std::string>& Calls() const { return m_calls; }
    [[nodiscard]] std::string Text() const;
    void Clear() { m_calls.clear(); }

  private:
    std::vector<std::string> m_calls;
};

// Sends every text to two sinks (for example stderr and a recorder).
class TeeDiagSink final : public DiagSink {
  public:
    TeeDiagSink(DiagSink& first, DiagSink& second) : m_first(first), m_second(second) {}
    void Write(std::string_view text) override {
        m_first.Write(text);
        m_second.Write(text);
    }

  private:
    DiagSink& m_first;
    DiagSink& m_second;
};

// The two channels, passed together.
struct Diagnostics {
    DiagSink& debug;
    DiagSink& trace;
};

}  // namespace tavelin
