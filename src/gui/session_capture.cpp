// SPDX-License-Identifier: Apache-2.0
#include "gui/session_capture.h"

#include <cstdio>
#include <string>

#include "usb/pcap_writer.h"

namespace tavelin::gui {

SessionCapture::SessionCapture(const GuiOptions& options, GuiBackend& backend) {
    if (!options.capture) return;
    m_file = *options.capture;
    m_capture = std::make_unique<usb::CapturingPlatform>(*backend.platform, *backend.clock);
}

SessionCapture::~SessionCapture() {
    std::string error;
    if (m_capture && !usb::WritePcap(m_file, m_capture->Trace().Records(), error)) {
        std::fprintf(stderr, "tavelin: cannot write the capture %s: %s\n", m_file.string().c_str(),
                     error.c_str());
    }
}

}  // namespace tavelin::gui
