// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "gui/gui_options.h"
#include "usb/platform.h"

namespace tavelin::gui {

// The clock and the USB backend the window works with: simulated controllers on the clock
// their scenario asks for, or the real USB backend on the real clock.
struct GuiBackend {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<usb::UsbPlatform> platform;  // declared last: it may hold the clock
    bool simulated = false;
    // Devices the real backend skipped for lack of permission at its last scan.
    std::function<std::size_t()> permissionDenied;
    // Why USB cannot be reached at all, for the log; "" when it can (or none).
    std::function<std::string()> usbUnreachable;
};

// nullopt with a user-facing message in `error` when there is no backend to work with.
[[nodiscard]] std::optional<GuiBackend> CreateGuiBackend(const GuiOptions& options,
                                                         std::string& error);

// The real USB backend of this platform (one file per platform).
[[nodiscard]] std::optional<GuiBackend> CreateRealGuiBackend(std::string& error);

}  // namespace tavelin::gui
