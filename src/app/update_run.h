// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "app/flash_range.h"
#include "app/run_context.h"
#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/sha256.h"
#include "isp/usb_isp_ctrl.h"
#include "usb/identity_block.h"

namespace tavelin {

// The image as the selection check accepted it. The run flashes the file only while its
// whole content still has this digest.
struct AcceptedImage {
    std::filesystem::path path;
    std::int32_t length = 0;
    IdentityBlock identity;
    std::string productText;  // shown in the success box
    Sha256Digest digest{};    // SHA-256 of the whole file as checked
};

// The steps of a run, in the order it takes them.
enum class RunStep {
    None,
    Load,
    Entry,
    FindTarget,
    Read,    // a read session's read, or an update's backup before its erase
    Backup,  // the backup the update read could not be kept
    Erase,
    Program,
    Verify,
    Exit
};

// The step's name as scripts read it (JSON); stable across releases.
[[nodiscard]] const char* RunStepName(RunStep step);

struct UpdateOutcome {
    enum class Kind { LoadFailed, Failed, Succeeded };
    Kind kind = Kind::Failed;
    std::int32_t status = 0;  // the ORed status of the steps; 0 only on success
    // The first step that failed: None only on success. A run goes on after a failed entry
    // (the controller may still have reached its bootloader), so later steps may have passed.
    RunStep failedStep = RunStep::None;
};

// The update sequences for a device running its application (index into appCtrl's lists)
// and for a device already in its bootloader (index into blCtrl's lists). Both leave every
// connection closed. After a failed erase nothing is programmed or verified; after a failed
// erase, program or verify the controller is left in its bootloader (no ExitBLCode), where a
// rescan finds it and a retry can flash it. blCtrl's
// lists are those of the last scan: a bootloader device listed there (other than the
// selected one) is never taken for the target, whatever mark an earlier run left on it.
// The target is the marked device on the port of the controller the run sent (the entry's
// port in the last scan); a marked device elsewhere is another controller. Where ports are
// not known, a run in which several devices confirm flashes none of them.
//
// With `keepBackup`, the range the erase will clear is read first, in the same bootloader
// session, and handed to it; the erase follows only when it returns true (the backup is
// complete and written). Otherwise nothing is erased: a controller sent from its application
// is reset into it again, one that was waiting in its bootloader stays there.
using KeepBackup = std::function<bool(FlashRange, std::span<const std::uint8_t>)>;

[[nodiscard]] UpdateOutcome UpdateAppDevice(UpdateRunContext& ctx, int index,
                                            const AcceptedImage& image,
                                            const KeepBackup& keepBackup = {});
[[nodiscard]] UpdateOutcome UpdateBLDevice(UpdateRunContext& ctx, int index,
                                           const AcceptedImage& image,
                                           const KeepBackup& keepBackup = {});

}  // namespace tavelin
