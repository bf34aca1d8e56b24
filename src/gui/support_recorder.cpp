// SPDX-License-Identifier: Apache-2.0
#include "gui/support_recorder.h"

#include <fstream>

#include "base/path_text.h"
#include "usb/pcap_writer.h"

namespace tavelin::gui {

SupportRecorder::SupportRecorder(usb::UsbPlatform& platform, Clock& clock)
    : m_capture(platform, clock, [this](const usb::TransferRecord& record) {
          if (m_recording) m_lastUpdate.Add(record);
      }) {}

void SupportRecorder::BeginUpdate() {
    // The menu offers no capture during a run, so the last one can make room at once.
    m_lastUpdate.Clear();
    m_recording = true;
}

void SupportRecorder::EndUpdate() {
    m_recording = false;
}

bool SupportRecorder::SaveCapture(const std::filesystem::path& file, std::string& error) const {
    return usb::WritePcap(file, m_lastUpdate, error);
}

bool SupportRecorder::SaveDiagnostics(const std::filesystem::path& file, std::string& error) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    if (out.flush()) return true;
    error = "cannot write " + Utf8FromPath(file);
    return false;
}

void SupportRecorder::Channel::Write(std::string_view text) {
    m_owner.Append(text);
    if (m_lineEndPerCall) m_owner.Append("\n");
}

void SupportRecorder::Append(std::string_view text) {
    m_text += text;
    if (m_text.size() <= kMaxDiagnosticsBytes) return;
    // Keep the newest text, from the start of a line.
    std::size_t cut = m_text.size() - kMaxDiagnosticsBytes;
    const std::size_t lineEnd = m_text.find('\n', cut);
    if (lineEnd != std::string::npos) cut = lineEnd + 1;
    m_text.erase(0, cut);
}

}  // namespace tavelin::gui
