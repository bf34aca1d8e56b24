// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <vector>

#include "app/flash_range.h"
#include "app/run_context.h"
#include "app/update_run.h"

namespace tavelin {

struct ReadOutcome {
    bool succeeded = false;
    std::int32_t status = 0;  // the ORed status of the steps; 0 only on success
    RunStep failedStep = RunStep::None;
    std::vector<std::uint8_t> bytes;  // the range read (start first); empty unless succeeded
};

// A read session: the entry, wait, rescan and target check of an update, then the range is
// read and a controller sent from its application is reset into it again. Nothing is erased
// or programmed and the write protection is left alone, so on any failure the flash is as it
// was. A controller that was already waiting in its bootloader stays there: its application
// area may hold half an interrupted update, which must not be started. An empty range, or one
// beyond the 24-bit command addresses, is refused (-2) before anything is sent.
[[nodiscard]] ReadOutcome ReadAppDevice(UpdateRunContext& ctx, int index, FlashRange range);
[[nodiscard]] ReadOutcome ReadBLDevice(UpdateRunContext& ctx, int index, FlashRange range);

// Reads `range` of the target open on blCtrl into `bytes`, with the rows "Do Read" and, on
// failure, "FlashRead FAIL". The result of UsbISPCtrl::FlashRead.
[[nodiscard]] int ReadOpenTarget(UpdateRunContext& ctx, FlashRange range,
                                 std::vector<std::uint8_t>& bytes);

}  // namespace tavelin
