// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <memory>

#include "gui/gui_backend.h"
#include "gui/gui_options.h"
#include "usb/capturing_platform.h"

namespace tavelin::gui {

// --capture: every transfer of the window's session, written as pcap when it ends; a
// failure to write is said on stderr.
class SessionCapture {
  public:
    SessionCapture(const GuiOptions& options, GuiBackend& backend);
    ~SessionCapture();
    SessionCapture(const SessionCapture&) = delete;
    SessionCapture& operator=(const SessionCapture&) = delete;

    // The platform the window is to use: the recording one when capturing, else `backend`.
    [[nodiscard]] usb::UsbPlatform& Platform(usb::UsbPlatform& backend) {
        return m_capture ? *m_capture : backend;
    }

  private:
    std::filesystem::path m_file;
    std::unique_ptr<usb::CapturingPlatform> m_capture;
};

}  // namespace tavelin::gui
