// SPDX-License-Identifier: Apache-2.0
// libFuzzer entry over the scenario reader: JSON from a user's file, so anything at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/scenario.h"

namespace {

// Firmware paths in the input resolve below a directory that does not exist, so the fuzzer
// never probes files of the machine it runs on (absolute paths are only probed, not read).
constexpr const char* kNoSuchDirectory = "/nonexistent-tavelin-fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto scenario = tavelin::sim::ParseScenario(text, error, kNoSuchDirectory);
    // Every refusal explains itself.
    if (!scenario && error.empty()) __builtin_trap();
    return 0;
}
