// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/get_product_info.h"

namespace tavelin {

// Builds the one-line title from the two strings GetProductInfo fills, or an empty one when that
// lookup fails.
std::string ProductTitle() {
    std::string productName;
    std::string productVersion;
    if (!GetProductInfo(productName, productVersion)) return {};
    return productName + " " + productVersion;
}

}  // namespace tavelin
