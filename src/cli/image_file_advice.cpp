// SPDX-License-Identifier: Apache-2.0
#include "cli/image_file_advice.h"

#include "app/workflow_constants.h"
#include "base/path_text.h"
#include "base/regular_file.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin::cli {
namespace {

bool StoredIs(const ImageCheck& check, const char* text) {
    return check.stored == text;
}

}  // namespace

std::string ImagePathProblem(const std::string& image) {
    const FileStatus status = ProbeRegularFile(PathFromUtf8(image), kMaxImageFileBytes);
    if (status == FileStatus::NotRegular) {
        return image + " " + DescribeFileStatus(status, kMaxImageFileBytes) +
               ": give the path of a firmware image file (*.bin).";
    }
    if (status == FileStatus::TooLarge) {
        return image + " " + DescribeFileStatus(status, kMaxImageFileBytes) +
               ", far more than a controller's flash: it is not a firmware image.";
    }
    return "";
}

std::string RefusalAdvice(const ImageCheck& check, const std::string& image) {
    if (check.verdict != ImageCheck::Verdict::Refused || check.stored == check.cancelledText) {
        return "";
    }
    if (StoredIs(check, kTextOpenBinFail)) {
        return "cannot read " + image + ": check the path and that you may read it.";
    }
    if (StoredIs(check, kTextTooShort) && check.image.length < isp::kImageIdentityMinLength) {
        return image + " is too short to be a firmware image (" +
               std::to_string(check.image.length) + " bytes; an image is longer than " +
               std::to_string(isp::kImageIdentityMinLength - 1) +
               "): check that it is the right file and that it was copied completely.";
    }
    if (StoredIs(check, kTextSameVersion) || StoredIs(check, kTextOlderStored)) {
        return "the controller already runs this firmware or a newer one; choose an image "
               "newer than its firmware.";
    }
    if (StoredIs(check, kTextNoLongerSupported)) {
        return "this firmware version is no longer supported; choose a newer image for this "
               "product.";
    }
    if (StoredIs(check, kTextWrongProductStored) || StoredIs(check, kTextBadMarkerStored) ||
        StoredIs(check, kTextNotKorvan)) {
        return "the image is made for another product (see the log above); choose the image "
               "made for this controller.";
    }
    return "the image was not accepted for this controller (see the log above).";
}

}  // namespace tavelin::cli
