// SPDX-License-Identifier: Apache-2.0
#include "gui/gui_backend.h"

#include "app/permission_hint.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"

#if TAVELIN_HAVE_LIBUSB
#include "usb/libusb/libusb_platform.h"
#endif

namespace tavelin::gui {

namespace {

std::optional<GuiBackend> CreateSimulated(const GuiOptions& options, std::string& error) {
    std::optional<sim::Scenario> scenario = sim::BuiltinScenario();
    if (options.scenario) {
        std::string reason;
        scenario = sim::LoadScenario(*options.scenario, reason);
        if (!scenario) {
            error = "Cannot use the scenario " + options.scenario->string() + ": " + reason;
            return std::nullopt;
        }
    }
    GuiBackend backend;
    // Simulated controllers and the window share one clock, so a scenario on virtual time
    // re-enumerates exactly when the run's waits say it has.
    if (scenario->clock == sim::ClockKind::Virtual) {
        backend.clock = std::make_unique<VirtualClock>();
    } else {
        backend.clock = std::make_unique<RealClock>();
    }
    backend.platform = std::make_unique<sim::SimBus>(*scenario, *backend.clock);
    backend.simulated = true;
    return backend;
}

std::optional<GuiBackend> CreateReal(std::string& error) {
#if TAVELIN_HAVE_LIBUSB
    std::string reason;
    GuiBackend backend;
    backend.clock = std::make_unique<RealClock>();
    backend.platform = usb::libusb::CreateLibusbPlatform(reason);
    if (!backend.platform) {
        error = "Cannot use USB: " + reason + ". See docs/linux.md, or start with --simulate.";
        return std::nullopt;
    }
    const usb::UsbPlatform& platform = *backend.platform;
    backend.permissionDenied = [&platform] { return usb::libusb::PermissionDeniedCount(platform); };
    backend.usbUnreachable = [&platform] {
        return usb::libusb::SeesUsbBus(platform) ? std::string() : UsbUnreachableText();
    };
    return backend;
#else
    error =
        "This build has no USB support (it was built without libusb). Start with --simulate "
        "to work with simulated controllers.";
    return std::nullopt;
#endif
}

}  // namespace

std::optional<GuiBackend> CreateGuiBackend(const GuiOptions& options, std::string& error) {
    return options.simulate ? CreateSimulated(options, error) : CreateReal(error);
}

}  // namespace tavelin::gui
