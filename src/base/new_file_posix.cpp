// SPDX-License-Identifier: Apache-2.0
#include "base/new_file.h"

namespace tavelin {

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "wbx");
}

}  // namespace tavelin
