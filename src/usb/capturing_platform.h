// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "base/clock.h"
#include "usb/forwarding_platform.h"
#include "usb/transfer_trace.h"

namespace tavelin::usb {

// Forwards every call to another platform and records each control transfer, with the
// path its connection was opened on and the clock's time. The record goes to the sink, when
// one is given, as soon as the transfer ends (to write it out before a crash or a kill could
// lose it, and with no copy kept here); without a sink, into Trace().
class CapturingPlatform final : public ForwardingPlatform {
  public:
    using RecordSink = std::function<void(const TransferRecord&)>;

    CapturingPlatform(UsbPlatform& inner, Clock& clock, RecordSink sink = {})
        : ForwardingPlatform(inner), m_clock(clock), m_sink(std::move(sink)) {}

    [[nodiscard]] Handle OpenPath(const std::string& devicePath) override;
    [[nodiscard]] Handle InitializeConnection(Handle deviceFile) override;
    void FreeConnection(Handle connection) override;
    void CloseFile(Handle deviceFile) override;
    [[nodiscard]] bool ControlTransfer(Handle connection, const SetupPacket& setup,
                                       std::span<std::uint8_t> buffer,
                                       std::uint32_t& transferred) override;

    [[nodiscard]] const TransferTrace& Trace() const { return m_trace; }
    [[nodiscard]] TransferTrace& Trace() { return m_trace; }

  private:
    Clock& m_clock;
    RecordSink m_sink;
    TransferTrace m_trace;
    std::map<Handle, std::string> m_filePaths;
    std::map<Handle, std::string> m_connectionPaths;
};

}  // namespace tavelin::usb
