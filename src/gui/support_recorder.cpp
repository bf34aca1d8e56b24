// SPDX-License-Identifier: Apache-2.0
#include "gui/support_recorder.h"

#include <fstream>

#include "usb/pcap_writer.h"

namespace tavelin::gui {

SupportRecorder::SupportRecorder(usb::UsbPlatform& platform, Clock& clock)
    : m_capture(platform, clock) {
    m_capture.Trace().SetLimit(kMaxTransfers);
}

void SupportRecorder::BeginUpdate() {
    m_capture.Trace().Clear();
}

void SupportRecorder::EndUpdate() {
    m_lastUpdate = m_capture.Trace().Records();
    m_capture.Trace().Clear();
}

bool SupportRecorder::SaveCapture(const std::filesystem::path& file, std::string& error) const {
    return usb::WritePcap(file, m_lastUpdate, error);
}

bool SupportRecorder::SaveDiagnostics(const std::filesystem::path& file, std::string& error) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    if (out.flush()) return true;
    error = "cannot write " + file.string();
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
