// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/permission_hint.h"
#include "base/clock.h"
#include "usb/platform.h"

namespace tavelin::backend {

// What the command line asked for.
struct BackendChoice {
    bool simulate = false;
    std::filesystem::path scenario;  // empty: the built-in scenario
    // Refuse a real backend that sees no USB bus at all: said once at the start rather than
    // as "no controller found" after a scan. The window says it in its log instead.
    bool requireUsbBus = true;
    Audience audience = Audience::Terminal;  // who reads the backend's messages
};

// The clock and the USB backend a program works with: simulated controllers on the clock
// their scenario asks for (so a scenario on virtual time re-enumerates exactly when the
// run's waits say it has), or the real USB backend on the real clock.
struct Backend {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<usb::UsbPlatform> platform;  // declared last: it may hold the clock
    bool simulated = false;
    // Devices the real backend skipped for lack of permission at its last scan; none when
    // the backend has no such thing.
    std::function<std::size_t()> permissionDenied;
    // Why USB cannot be reached at all; "" when it can. None when the question does not arise.
    std::function<std::string()> usbUnreachable;
    // What this system's user should check when a scan finds no controller at all; "" when
    // the permission hint says it all.
    std::string noControllerAdvice;
};

// nullopt with a message in `error` when there is no backend to work with. The message is a
// clause to follow "PROGRAM: " (it starts in lower case; a box capitalises it).
[[nodiscard]] std::optional<Backend> OpenBackend(const BackendChoice& choice, std::string& error);

// The real USB backend of this build (one file per platform), or nullptr with the reason.
[[nodiscard]] std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(
    std::string& error, bool requireUsbBus, Audience audience = Audience::Terminal);

// What to tell the user when a scan found nothing (devices the user may not open, what to check
// on this system); or "".
[[nodiscard]] std::string EmptyScanHint(const Backend& backend);
// What to tell the user when a scan may have missed controllers (devices the user may not
// open); or "".
[[nodiscard]] std::string MissingDevicesHint(const Backend& backend);

}  // namespace tavelin::backend
