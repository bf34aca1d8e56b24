// SPDX-License-Identifier: Apache-2.0
#include "gui/gui_backend.h"

#include "base/path_text.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"

namespace tavelin::gui {

namespace {

std::optional<GuiBackend> CreateSimulated(const GuiOptions& options, std::string& error) {
    std::optional<sim::Scenario> scenario = sim::BuiltinScenario();
    if (options.scenario) {
        std::string reason;
        scenario = sim::LoadScenario(*options.scenario, reason);
        if (!scenario) {
            error = "Cannot use the scenario " + Utf8FromPath(*options.scenario) + ": " + reason;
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
    auto bus = std::make_unique<sim::SimBus>(*scenario, *backend.clock);
    bus->Trace().Disable();  // --capture and the support recorder record what a user needs
    backend.platform = std::move(bus);
    backend.simulated = true;
    return backend;
}

}  // namespace

std::optional<GuiBackend> CreateGuiBackend(const GuiOptions& options, std::string& error) {
    return options.simulate ? CreateSimulated(options, error) : CreateRealGuiBackend(error);
}

}  // namespace tavelin::gui
