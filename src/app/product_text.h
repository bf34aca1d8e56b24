// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "usb/identity_block.h"

namespace tavelin {

// The product display text of an identity block, such as "Tern V1.2": the product name and
// the firmware version (major.minor from the two nibbles, with a per-product display
// offset). Never fails: an unknown product or a bad marker give fixed texts.
[[nodiscard]] std::string GetProductText(const IdentityBlock& block);

}  // namespace tavelin
