// SPDX-License-Identifier: Apache-2.0
#include "ui/safe_help_url.h"

namespace tavelin::ui {

namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::string_view kRefused = " \"'`\\<>^|{}";
constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kDelete = 0x7F;

// Printable ASCII only: other bytes could hide control characters or look-alike letters.
bool IsPlainCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > kBlank && byte < kDelete && kRefused.find(c) == std::string_view::npos;
}

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// The host runs up to the first '/', '?' or '#'; a port or user part is not expected.
bool HasPlainHost(std::string_view rest) {
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, end);
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (const char c : host)
        if (!IsHostCharacter(c)) return false;
    return true;
}

}  // namespace

bool IsSafeHelpUrl(std::string_view address) {
    if (address.substr(0, kScheme.size()) != kScheme) return false;
    for (const char c : address)
        if (!IsPlainCharacter(c)) return false;
    return HasPlainHost(address.substr(kScheme.size()));
}

}  // namespace tavelin::ui
