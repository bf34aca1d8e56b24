// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/get_product_info.h"

namespace tavelin {

// Takes name and version from two build macros. The lookup fails when either macro is undefined or
// empty, and both are tested before the caller's strings are assigned.
bool GetProductInfo(std::string& productName, std::string& productVersion) {
#if defined(TAVELIN_PRODUCT_NAME) && defined(TAVELIN_PRODUCT_VERSION)
    const std::string name = TAVELIN_PRODUCT_NAME;
    const std::string version = TAVELIN_PRODUCT_VERSION;
    if (name.empty() || version.empty()) return false;
    productName = name;
    productVersion = version;
    return true;
#else
    (void)productName;
    (void)productVersion;
    return false;
#endif
}

}  // namespace tavelin
