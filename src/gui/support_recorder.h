// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/diag_sink.h"
#include "capture/capturing_platform.h"
#include "capture/kept_transfers.h"
#include "gui/kept_diagnostics.h"
#include "gui/session_facts.h"
#include "usb/platform.h"
#include "usb/transfer_trace.h"

namespace tavelin::gui {

// What support asks for when an update failed: the USB transfers of the last update (as a
// pcap file) and the text of the diagnostic channels. Both are bounded in memory, so a
// window left open for days, or the update of a large image, stays small.
class SupportRecorder {
  public:
    // The whole of an update of a few MiB; of a larger one, its start and its end.
    static constexpr std::size_t kMaxCaptureBytes = std::size_t{64} * 1024 * 1024;
    static constexpr std::size_t kMaxDiagnosticsBytes = std::size_t{4} * 1024 * 1024;

    SupportRecorder(usb::UsbPlatform& platform, Clock& clock);

    // The platform the dialog works on: it forwards to the real one and records.
    [[nodiscard]] usb::UsbPlatform& Platform() { return m_capture; }
    [[nodiscard]] DiagSink& Debug() { return m_debug; }
    [[nodiscard]] DiagSink& Trace() { return m_trace; }

    // Before a scan: its transfers, and those until the next update, are kept to open that
    // update's capture, which then names the controller as the scan listed it. Ignored
    // during an update.
    void BeginScan();
    // Around an update: the last scan and the transfers in between become the last
    // update's capture; those of later scans, and an update that sent none, do not
    // replace it.
    void BeginUpdate();
    void EndUpdate();

    [[nodiscard]] bool HasCapture() const { return !m_lastUpdate.Empty(); }
    [[nodiscard]] const capture::KeptTransfers& LastUpdate() const { return m_lastUpdate; }
    // The channels' text; "Save diagnostics..." writes it after a header naming the program,
    // the time, the system and what the session saw.
    [[nodiscard]] std::string DiagnosticsText() const { return m_text.Text(); }
    // Told by the dialog; the header describes it and no save replaces an image it read.
    [[nodiscard]] SessionFacts& Session() { return m_session; }
    [[nodiscard]] const SessionFacts& Session() const { return m_session; }

    // Each creates `file`, failing when the name exists (see SaveSupportFile for the rest).
    [[nodiscard]] bool SaveCapture(const std::filesystem::path& file, std::string& error) const;
    [[nodiscard]] bool SaveDiagnostics(const std::filesystem::path& file, std::string& error) const;

  private:
    // One channel into the shared text; the debug channel's texts carry no line end.
    class Channel final : public DiagSink {
      public:
        Channel(SupportRecorder& owner, bool lineEndPerCall)
            : m_owner(owner), m_lineEndPerCall(lineEndPerCall) {}
        void Write(std::string_view text) override;

      private:
        SupportRecorder& m_owner;
        bool m_lineEndPerCall;
    };

    // A scan of many controllers is a few hundred transfers.
    static constexpr std::size_t kMaxScanBytes = std::size_t{1024} * 1024;

    void Record(const usb::TransferRecord& record);

    capture::KeptTransfers m_lastScan{kMaxScanBytes};
    capture::KeptTransfers m_lastUpdate{kMaxCaptureBytes};
    bool m_recording = false;
    bool m_replacing = false;  // the first transfer of an update clears the earlier one
    capture::CapturingPlatform m_capture;
    KeptDiagnostics m_text{kMaxDiagnosticsBytes};
    SessionFacts m_session;
    Channel m_debug{*this, true};
    Channel m_trace{*this, false};
};

}  // namespace tavelin::gui
