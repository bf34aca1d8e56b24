// SPDX-License-Identifier: Apache-2.0
#include "cli/image_file_advice.h"

#include "app/workflow_constants.h"
#include "base/path_text.h"
#include "base/regular_file.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin::cli {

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
    // A refusal with a box has said what is wrong and what to choose; saying it again here
    // would only be the same fact a third time.
    if (check.verdict != ImageCheck::Verdict::Refused || check.ShowsBox()) return "";
    if (check.reason == CheckReason::CannotOpen) {
        return "cannot read " + image + ": check the path and that you may read it.";
    }
    if (check.reason == CheckReason::TooShort &&
        check.image.length < isp::kImageIdentityMinLength) {
        return image + " is too short to be a firmware image (" +
               std::to_string(check.image.length) + " bytes; an image is longer than " +
               std::to_string(isp::kImageIdentityMinLength - 1) +
               "): check that it is the right file and that it was copied completely.";
    }
    return "";
}

}  // namespace tavelin::cli
