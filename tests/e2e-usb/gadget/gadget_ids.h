// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/scenario.h"

namespace tavelin::e2e {

// USB ids the simulated controller enumerates with: the pid.codes test vendor and test
// products, one per mode, so the kernel log tells the two modes apart. The host script
// (run_e2e.sh) greps for the same values.
inline constexpr std::uint16_t kVendorId = 0x1209;
inline constexpr std::uint16_t kApplicationProductId = 0x0001;
inline constexpr std::uint16_t kBootloaderProductId = 0x0002;

// bRequest of the Microsoft OS 1.0 feature descriptor requests. Any value but the register
// requests 0x80 and 0x81, which the controller itself must receive.
inline constexpr std::uint8_t kMsVendorCode = 0x20;

inline constexpr std::string_view kManufacturer = "KORVAN";
inline constexpr std::string_view kSerialNumber = "E2E-9R31-0001";

[[nodiscard]] constexpr std::uint16_t ProductId(sim::ControllerMode mode) {
    return mode == sim::ControllerMode::Application ? kApplicationProductId : kBootloaderProductId;
}

[[nodiscard]] constexpr std::string_view ProductName(sim::ControllerMode mode) {
    return mode == sim::ControllerMode::Application ? "9R31 Controller" : "9R31 Bootloader";
}

}  // namespace tavelin::e2e
