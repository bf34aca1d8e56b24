// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/get_product_info.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin {
namespace {

// On Windows read back from this test program's version resource; elsewhere the build's values.
TEST(GetProductInfoTest, GivesTheProductNameAndVersionOfThisBuild) {
    std::string name = "before";
    std::string version = "before";
    ASSERT_TRUE(GetProductInfo(name, version));
    EXPECT_EQ(name, "KORVAN - F/W Update tools");
    EXPECT_EQ(version, "1.0.1.18");
}

}  // namespace
}  // namespace tavelin
