// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/device_kind.h"
#include "app/update_run.h"
#include "usb/identity_block.h"

namespace tavelin {

// Rule relaxations a user asks for by name, to repair a controller whose update was
// interrupted: a half-written application may already report the new version. The marker,
// product and minimum-version rules hold whatever these say.
struct CheckOptions {
    bool allowReinstall = false;  // accept the version the controller runs
    bool allowOlder = false;      // accept a version older than the controller runs
};

// Why a check came out as it did, for scripts that must not parse the texts.
enum class CheckReason {
    Newer,              // accepted: the image is newer than the controller's firmware
    Reinstall,          // accepted on request: the same version
    Downgrade,          // accepted on request: an older version
    BootloaderTarget,   // needs confirmation: the controller waits in its bootloader
    Cancelled,          // refused: the confirmation was not given
    CannotOpen,         // the file cannot be opened or read
    TooLarge,           // the file is larger than the flash the image goes into
    TooShort,           // the file ends before its identity block
    BadMarker,          // the identity block lacks the product marker
    WrongProduct,       // the image is for another product
    NoLongerSupported,  // the image's version is below its product's minimum
    SameVersion,        // the controller already runs this version
    OlderVersion,       // the image is older than the controller's firmware
    NoDevice,           // no controller is selected
};

// The reason's name as scripts read it (JSON); stable across releases.
[[nodiscard]] const char* CheckReasonName(CheckReason reason);

// The verdict on a firmware image for the selected device, and every text the dialog needs
// to show and log it.
struct ImageCheck {
    enum class Verdict { Accepted, Refused, NeedsConfirmation };

    Verdict verdict = Verdict::Refused;
    CheckReason reason = CheckReason::CannotOpen;
    // Refused: the text to log at level 2 (may be empty only for a refusal without a device).
    std::string stored;
    // Refused: the warning-box text ("Warning" caption); empty when no box is shown. It
    // differs from `stored` at most by the blank after the line break.
    std::string shown;
    // NeedsConfirmation: the "ATTENTION" box text, and what to log if it is not confirmed.
    std::string confirmText;
    std::string cancelledText;
    // Accepted only because an option relaxed a rule: the row that tells the user so (level 0).
    std::string notice;
    // The image as far as it was read; `image.productText` stays empty until the marker
    // passed.
    AcceptedImage image;

    [[nodiscard]] bool ShowsBox() const { return !shown.empty(); }
    // The image for the update run; only when the verdict is Accepted.
    [[nodiscard]] std::optional<AcceptedImage> Accepted() const;
};

// Checks image bytes against a device. `device` is the selected controller's identity block;
// it is not looked at for a bootloader device.
[[nodiscard]] ImageCheck CheckImage(DeviceKind kind, const IdentityBlock& device,
                                    std::span<const std::uint8_t> image,
                                    const CheckOptions& options = {});

// Reads the file and checks it; also covers the file cases (cannot be opened, too short).
[[nodiscard]] ImageCheck CheckImageFile(DeviceKind kind, const IdentityBlock& device,
                                        const std::filesystem::path& path,
                                        const CheckOptions& options = {});

// A NeedsConfirmation check after the user's answer: Accepted, or Refused with the
// cancelled text logged and no box. Any other check is returned unchanged.
[[nodiscard]] ImageCheck ResolveConfirmation(ImageCheck check, bool confirmed);

// The check when no device is selected (the list was emptied meanwhile): refused, no box.
[[nodiscard]] ImageCheck NoDeviceSelectedCheck();
// The same for a chosen file: the file is read first, so a file that cannot be opened or is
// too short is refused for that, as with a device.
[[nodiscard]] ImageCheck CheckImageFileWithoutDevice(const std::filesystem::path& path);

}  // namespace tavelin
