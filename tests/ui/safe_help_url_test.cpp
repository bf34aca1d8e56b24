// SPDX-License-Identifier: Apache-2.0
#include "ui/safe_help_url.h"

#include <string>

#include <gtest/gtest.h>

#include "ui/help_url.h"

namespace tavelin::ui {
namespace {

// Runs IsSafeHelpUrl over a table of addresses, each with the verdict expected for it. The table
// starts with the program's own help address, so a change to that constant is checked against the
// same rules. Every rejected row breaks the accepted form in its scheme, its host or a character
// it contains.
struct UrlCase {
    const char* name;
    std::string address;
    bool safe;
};

class SafeHelpUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SafeHelpUrlTest, AcceptsOnlyAPlainSecureAddress) {
    EXPECT_EQ(IsSafeHelpUrl(GetParam().address), GetParam().safe) << GetParam().address;
}

// The NulByte row passes its length, because a plain literal would end at the NUL: 18 characters
// up to the slash, the NUL and "x" make 20. The row names become part of the test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SafeHelpUrlTest,
    ::testing::Values(UrlCase{"TheHelpPage", std::string(HelpUrl), true},
                      UrlCase{"HostOnly", "https://support.korvan.example", true},
                      UrlCase{"QueryAfterHost", "https://a.example?x=1", true},
                      UrlCase{"PlainHttp", "http://support.korvan.example/", false},
                      UrlCase{"FileScheme", "file:///C:/Windows/System32/calc.exe", false},
                      UrlCase{"NoScheme", "support.korvan.example/pivora", false},
                      UrlCase{"UpperCaseScheme", "HTTPS://support.korvan.example/", false},
                      UrlCase{"Empty", "", false}, UrlCase{"NoHost", "https:///pivora", false},
                      UrlCase{"UserPartInHost", "https://support.korvan.example@evil.example/",
                              false},
                      UrlCase{"PortInHost", "https://support.korvan.example:8443/", false},
                      UrlCase{"Blank", "https://a.example/x y", false},
                      UrlCase{"Quote", "https://a.example/\"&calc", false},
                      UrlCase{"Tab", "https://a.example/\tx", false},
                      UrlCase{"LineEnd", "https://a.example/\r\nx", false},
                      UrlCase{"NulByte", std::string("https://a.example/\0x", 20), false},
                      UrlCase{"Backslash", "https://a.example\\..\\x", false},
                      UrlCase{"Pipe", "https://a.example/|x", false},
                      UrlCase{"NonAscii", "https://a.example/\xc2\x85x", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin::ui
