// SPDX-License-Identifier: Apache-2.0
#include "app/image_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "app/product_text.h"
#include "app/workflow_constants.h"
#include "base/sha256.h"
#include "isp/firmware_image.h"
#include "isp/product_table.h"

namespace tavelin {
namespace {

// Decides whether a firmware image may be flashed to the selected device and prepares the texts
// for that verdict. ReadImageFile gets the bytes or a refusal, ApplyRules runs the rules in a
// fixed order where the first failing one sets the texts, and WithDigest then fingerprints what
// was not refused. A bootloader device ends in NeedsConfirmation, which ResolveConfirmation turns
// into a final verdict. One ImageCheck is moved from step to step, so facts gathered before a
// refusal stay in it.
std::string FormatWithProduct(const char* format, const std::string& product) {
    // The first call only measures. Its result leaves out the terminating NUL, hence the + 1 in
    // the second call, whose NUL lands on the string's own terminator.
    const int size = std::snprintf(nullptr, 0, format, product.c_str());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, product.c_str());
    return text;
}

ImageCheck Refuse(ImageCheck check, CheckReason reason, std::string stored, std::string shown) {
    check.verdict = ImageCheck::Verdict::Refused;
    check.reason = reason;
    check.stored = std::move(stored);
    check.shown = std::move(shown);
    return check;
}

// A product missing from the table has no minimum and passes here; a version equal to the minimum
// passes too.
bool IsBelowMinimumVersion(const IdentityBlock& image) {
    const isp::ProductRow* row = isp::FindProduct(image.ProductCode());
    return row != nullptr && image.Version() < row->minimumVersion;
}

ImageCheck AcceptOnRequest(ImageCheck check, CheckReason reason, const char* noticeFormat) {
    check.verdict = ImageCheck::Verdict::Accepted;
    check.reason = reason;
    check.notice = FormatWithProduct(noticeFormat, check.image.productText);
    return check;
}

ImageCheck CheckForApplication(ImageCheck check, const IdentityBlock& device,
                               const CheckOptions& options) {
    const IdentityBlock& image = check.image.identity;
    if (!isp::IsSameFamily(device.ProductCode(), image.ProductCode())) {
        return Refuse(std::move(check), CheckReason::WrongProduct, kTextWrongProductStored,
                      kTextWrongProductShown);
    }
    if (IsBelowMinimumVersion(image)) {
        return Refuse(std::move(check), CheckReason::NoLongerSupported, kTextNoLongerSupported,
                      kTextNoLongerSupported);
    }
    if (device.Version() < image.Version()) {
        check.verdict = ImageCheck::Verdict::Accepted;
        check.reason = CheckReason::Newer;
        return check;
    }
    if (device.Version() == image.Version()) {
        if (options.allowReinstall)
            return AcceptOnRequest(std::move(check), CheckReason::Reinstall, kFormatReinstalling);
        return Refuse(std::move(check), CheckReason::SameVersion, kTextSameVersion,
                      kTextSameVersion);
    }
    if (options.allowOlder)
        return AcceptOnRequest(std::move(check), CheckReason::Downgrade, kFormatDowngrading);
    return Refuse(std::move(check), CheckReason::OlderVersion, kTextOlderStored, kTextOlderShown);
}

ImageCheck CheckForBootloader(ImageCheck check) {
    check.verdict = ImageCheck::Verdict::NeedsConfirmation;
    check.reason = CheckReason::BootloaderTarget;
    check.confirmText = FormatWithProduct(kFormatConfirm, check.image.productText);
    check.cancelledText = FormatWithProduct(kFormatCancelled, check.image.productText);
    return check;
}

ImageCheck RefuseFile(const std::filesystem::path& path, CheckReason reason, const char* stored,
                      const char* shown = "") {
    ImageCheck check = Refuse({}, reason, stored, shown);
    check.image.path = path;
    return check;
}

// The fingerprint of exactly these bytes, so that the run flashes nothing else; taken only
// for an image that may be flashed.
ImageCheck WithDigest(ImageCheck check, std::span<const std::uint8_t> image) {
    // NeedsConfirmation gets a digest as well: ResolveConfirmation may accept it later, when the
    // bytes are no longer at hand.
    if (check.verdict != ImageCheck::Verdict::Refused) check.image.digest = Sha256Of(image);
    return check;
}

// The file's bytes into `file`, or the refusal when they cannot be had.
std::optional<ImageCheck> ReadImageFile(const std::filesystem::path& path, FileBytes& file) {
    // A directory opens as a stream on some systems; it is no image either way.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return RefuseFile(path, CheckReason::CannotOpen, kTextOpenBinFail);
    file = ReadWholeFile(path);
    if (file.status == FileReadStatus::TooLarge) {
        return RefuseFile(path, CheckReason::TooLarge, kTextTooLargeStored, kTextTooLargeShown);
    }
    if (!file.Ok()) return RefuseFile(path, CheckReason::CannotOpen, kTextOpenBinFail);
    return std::nullopt;
}

ImageCheck ApplyRules(DeviceKind kind, const IdentityBlock& device,
                      std::span<const std::uint8_t> image, const CheckOptions& options) {
    ImageCheck check;
    check.image.length = static_cast<std::int32_t>(
        std::min<std::size_t>(image.size(), static_cast<std::size_t>(kImageMaximumLength)));
    const std::optional<IdentityBlock> identity = ImageIdentity(image);
    if (!identity) return Refuse(std::move(check), CheckReason::TooShort, kTextTooShort, "");
    if (!FitsFlashAddressSpace(image.size())) {
        return Refuse(std::move(check), CheckReason::TooLarge, kTextTooLargeStored,
                      kTextTooLargeShown);
    }
    check.image.identity = *identity;
    if (!check.image.identity.HasValidMarker()) {
        if (kind == DeviceKind::Bootloader) {
            return Refuse(std::move(check), CheckReason::BadMarker, kTextNotKorvan, kTextNotKorvan);
        }
        return Refuse(std::move(check), CheckReason::BadMarker, kTextBadMarkerStored,
                      kTextBadMarkerShown);
    }
    check.image.productText = GetProductText(check.image.identity);
    if (kind == DeviceKind::Bootloader) return CheckForBootloader(std::move(check));
    return CheckForApplication(std::move(check), device, options);
}

}  // namespace

const char* CheckReasonName(CheckReason reason) {
    switch (reason) {
        case CheckReason::Newer:
            return "newer";
        case CheckReason::Reinstall:
            return "reinstall";
        case CheckReason::Downgrade:
            return "downgrade";
        case CheckReason::BootloaderTarget:
            return "bootloader_target";
        case CheckReason::Cancelled:
            return "cancelled";
        case CheckReason::CannotOpen:
            break;
        case CheckReason::TooLarge:
            return "too_large";
        case CheckReason::TooShort:
            return "too_short";
        case CheckReason::BadMarker:
            return "bad_marker";
        case CheckReason::WrongProduct:
            return "wrong_product";
        case CheckReason::NoLongerSupported:
            return "no_longer_supported";
        case CheckReason::SameVersion:
            return "same_version";
        case CheckReason::OlderVersion:
            return "older_version";
        case CheckReason::NoDevice:
            return "no_device";
    }
    return "cannot_open";
}

std::optional<AcceptedImage> ImageCheck::Accepted() const {
    if (verdict != Verdict::Accepted) return std::nullopt;
    return image;
}

ImageCheck CheckImage(DeviceKind kind, const IdentityBlock& device,
                      std::span<const std::uint8_t> image, const CheckOptions& options) {
    return WithDigest(ApplyRules(kind, device, image, options), image);
}

ImageCheck CheckImageFile(DeviceKind kind, const IdentityBlock& device,
                          const std::filesystem::path& path, const CheckOptions& options) {
    FileBytes file;
    // The move is explicit because `*refusal` is not a plain local, so returning it would copy.
    if (std::optional<ImageCheck> refusal = ReadImageFile(path, file)) return std::move(*refusal);
    ImageCheck check = CheckImage(kind, device, file.bytes, options);
    // CheckImage sees only bytes, so the path is added afterwards, for refusals too.
    check.image.path = path;
    return check;
}

ImageCheck CheckImageFileWithoutDevice(const std::filesystem::path& path) {
    FileBytes file;
    if (std::optional<ImageCheck> refusal = ReadImageFile(path, file)) return std::move(*refusal);
    if (!ImageIdentity(file.bytes)) return RefuseFile(path, CheckReason::TooShort, kTextTooShort);
    ImageCheck check = NoDeviceSelectedCheck();
    check.image.path = path;
    return check;
}

ImageCheck ResolveConfirmation(ImageCheck check, bool confirmed) {
    if (check.verdict != ImageCheck::Verdict::NeedsConfirmation) return check;
    if (confirmed) {
        check.verdict = ImageCheck::Verdict::Accepted;
        return check;
    }
    std::string cancelled = check.cancelledText;
    return Refuse(std::move(check), CheckReason::Cancelled, std::move(cancelled), "");
}

ImageCheck NoDeviceSelectedCheck() {
    return Refuse({}, CheckReason::NoDevice, kTextNoDeviceSelected, "");
}

}  // namespace tavelin
