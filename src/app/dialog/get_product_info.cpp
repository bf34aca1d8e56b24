// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/get_product_info.h"

namespace tavelin {

std::string ProgramVersion(std::string_view program) {
    std::string name;
    std::string version;
    if (!GetProductInfo(name, version) || version.empty()) return std::string(program);
    return std::string(program) + " " + version;
}

}  // namespace tavelin
