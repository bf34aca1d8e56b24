// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/flash_range.h"
#include "app/read_run.h"
#include "cli/cli_constants.h"
#include "cli/event_printer.h"
#include "cli/json_line.h"
#include "cli/repair_advice.h"
#include "cli/session.h"
#include "usb/identity_block.h"

namespace tavelin::cli {

// What a read command (backup, verify) asks of the session.
struct ReadRequest {
    std::string device = "0";  // a list position or a port
    bool named = false;        // --device was given
    FlashRange range;
    std::string retry;  // the command line to repeat it, without --device
};

// How the session ended for the command to report.
struct ReadResult {
    int exitCode = kExitSuccess;  // kExitSuccess when outcome holds the range
    bool ran = false;             // a controller was chosen and the session run
    FlashRange range;
    ReadOutcome outcome;
    IdentityBlock before;  // what the controller reported before entry (zeros: bootloader)
    bool wasBootloader = false;
    std::string port;
    std::string productText;  // the list entry's text
    Repair repair;            // after a failed read: where the controller is, what to do
};

// Scans, picks the controller as `update` would, takes it through its bootloader and reads
// `range`; after a failure looks for it on its port and words the advice.
[[nodiscard]] ReadResult RunReadSession(Session& session, EventPrinter& printer,
                                        const ReadRequest& request);

// Reports a session that could not read the flash: the command's JSON line (`type`, with
// `outcome` as its one field of the command's own, the failed step and the repair, shaped as an
// update's) and the advice on stderr. Returns the exit code of a failed read.
[[nodiscard]] int ReportFailedRead(const ReadResult& result, bool json, std::string_view type,
                                   const std::string& outcomeKey,
                                   const nlohmann::ordered_json& outcomeValue);

// The five identity bytes a backup holds at 0x2040, or nullopt when its range ends before.
[[nodiscard]] std::optional<IdentityBlock> BackupIdentity(FlashRange range,
                                                          const std::vector<std::uint8_t>& bytes);

}  // namespace tavelin::cli
