// SPDX-License-Identifier: Apache-2.0
#include "sim/scenario.h"
#include "sim/sim_registers.h"

namespace tavelin::sim {

Scenario BuiltinScenario() {
    Scenario scenario;  // default timing: what the real controller takes, give or take
    DeviceConfig tern;
    tern.mode = ControllerMode::Application;
    tern.identity = IdentityBlock{kDefaultIdentity};
    scenario.devices.push_back(tern);
    scenario.clock = ClockKind::Real;
    return scenario;
}

}  // namespace tavelin::sim
