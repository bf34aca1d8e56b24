// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/image_check.h"

namespace tavelin::cli {

// Why the image path cannot be a firmware image at all (a directory, pipe or device, or far
// too large), as a sentence for a usage error; "" when the file may be checked. A missing or
// unreadable file is left to the image check, which reports it as the dialog does.
[[nodiscard]] std::string ImagePathProblem(const std::string& image);

// What the user can do about a refused image that no box explained (a file that cannot be
// read or is too short), in one sentence for stderr; "" otherwise.
[[nodiscard]] std::string RefusalAdvice(const ImageCheck& check, const std::string& image);

}  // namespace tavelin::cli
