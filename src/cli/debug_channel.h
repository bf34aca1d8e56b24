// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>

#include "base/diag_sink.h"

namespace tavelin::cli {

// The debug channel as this platform has it: `shown` (stderr with -v, or nothing), plus the
// debugger output on Windows.
[[nodiscard]] std::unique_ptr<DiagSink> PlatformDebugChannel(std::unique_ptr<DiagSink> shown);

}  // namespace tavelin::cli
