// SPDX-License-Identifier: Apache-2.0
#include "usb/guid.h"

#include <gtest/gtest.h>

#include "usb/interface_classes.h"

namespace tavelin::usb {
namespace {

TEST(GuidTest, RoundTripsTheInterfaceClasses) {
    EXPECT_EQ(AppInterfaceClass.ToString(), "{6987B675-8CBC-4BD3-A557-C627CEA223DC}");
    EXPECT_EQ(BLInterfaceClass.ToString(), "{8B0F5A33-31D5-4532-B75B-79D41C7C3283}");
    EXPECT_EQ(Guid::Parse("{8b0f5a33-31d5-4532-b75b-79d41c7c3283}"), BLInterfaceClass);
    EXPECT_EQ(Guid::Parse("6987B675-8CBC-4BD3-A557-C627CEA223DC"), AppInterfaceClass);
}

TEST(GuidTest, RejectsMalformedText) {
    for (const char* text :
         {"", "{}", "6987B675-8CBC-4BD3-A557-C627CEA223D", "{6987B675-8CBC-4BD3-A557-C627CEA223DC",
          "6987B675_8CBC-4BD3-A557-C627CEA223DC", "6987B675-8CBC-4BD3-A557-C627CEA223DG",
          "(6987B675-8CBC-4BD3-A557-C627CEA223DC)"}) {
        EXPECT_FALSE(Guid::Parse(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace tavelin::usb
