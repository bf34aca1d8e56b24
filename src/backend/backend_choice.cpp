// SPDX-License-Identifier: Apache-2.0
#include "backend/backend_choice.h"

#include "app/permission_hint.h"
#include "backend/real_backend.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"

namespace tavelin::backend {
namespace {

std::unique_ptr<Clock> MakeClock(sim::ClockKind kind) {
    if (kind == sim::ClockKind::Virtual) return std::make_unique<VirtualClock>();
    return std::make_unique<RealClock>();
}

std::optional<sim::Scenario> ScenarioFor(const BackendChoice& choice, std::string& error) {
    if (choice.scenario.empty()) return sim::BuiltinScenario();
    std::string reason;
    std::optional<sim::Scenario> scenario = sim::LoadScenario(choice.scenario, reason);
    if (!scenario) error = "cannot use the scenario " + reason;  // reason names the file
    return scenario;
}

std::optional<Backend> OpenSimulated(const BackendChoice& choice, std::string& error) {
    const std::optional<sim::Scenario> scenario = ScenarioFor(choice, error);
    if (!scenario) return std::nullopt;
    Backend backend;
    backend.clock = MakeClock(scenario->clock);
    auto bus = std::make_unique<sim::SimBus>(*scenario, *backend.clock);
    bus->Trace().Disable();  // a capture records what a user needs; no second copy in memory
    backend.platform = std::move(bus);
    backend.simulated = true;
    return backend;
}

}  // namespace

std::optional<Backend> OpenBackend(const BackendChoice& choice, std::string& error) {
    if (choice.simulate) return OpenSimulated(choice, error);
    Backend backend;
    backend.platform = CreateRealPlatform(error, choice.requireUsbBus, choice.audience);
    if (!backend.platform) return std::nullopt;
    backend.clock = std::make_unique<RealClock>();
    AddRealPlatformQuestions(backend, choice.audience);
    return backend;
}

std::string MissingDevicesHint(const Backend& backend) {
    return backend.permissionDenied ? PermissionHintText(backend.permissionDenied()) : "";
}

std::string EmptyScanHint(const Backend& backend) {
    std::string permission = MissingDevicesHint(backend);
    if (backend.noControllerAdvice.empty()) return permission;
    return permission.empty() ? backend.noControllerAdvice
                              : permission + " " + backend.noControllerAdvice;
}

}  // namespace tavelin::backend
