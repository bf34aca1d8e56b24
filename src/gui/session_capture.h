// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include "capture/capture_file.h"
#include "capture/capturing_platform.h"
#include "gui/gui_backend.h"
#include "gui/gui_options.h"

namespace tavelin::gui {

// --capture of a window program: the CLI's capture file, checked before the window opens and
// written transfer by transfer, completed (renamed to its final name) by Finish.
class SessionCapture {
  public:
    // nullptr with a one-line reason (for a box) when --capture names a path that cannot
    // take the capture: a usage error. Without --capture, a session that records nothing.
    [[nodiscard]] static std::unique_ptr<SessionCapture> Open(const GuiOptions& options,
                                                              GuiBackend& backend,
                                                              std::string& error);
    SessionCapture(const SessionCapture&) = delete;
    SessionCapture& operator=(const SessionCapture&) = delete;
    ~SessionCapture();

    // The platform the window is to use: the recording one when capturing, else `backend`.
    [[nodiscard]] usb::UsbPlatform& Platform(usb::UsbPlatform& backend) {
        return m_capture ? *m_capture : backend;
    }
    // Gives the capture its final name; false with the reason when it cannot be completed.
    // True without --capture.
    [[nodiscard]] bool Finish(std::string& error);

  private:
    SessionCapture() = default;

    std::unique_ptr<capture::CaptureFile> m_file;
    std::unique_ptr<capture::CapturingPlatform> m_capture;
};

}  // namespace tavelin::gui
