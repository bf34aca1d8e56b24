// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace tavelin {

// The documents a message sends the user to, named as the user has them: where the Debian
// package installs them (uncompressed), or the text files the Windows zip and installer put
// beside the programs. tools/package-deb.sh and tools/package-windows.sh find these names in
// the programs and fail when their package lacks one.
struct UserDocs {
    std::string_view systemHelp;  // access, no controller found, USB out of reach
    std::string_view recovery;    // what to run after an interrupted or failed update
};

inline constexpr UserDocs kLinuxDocs{
    .systemHelp = "/usr/share/doc/tavelin/linux.md",
    .recovery = "/usr/share/doc/tavelin/recovery.md",
};
inline constexpr UserDocs kWindowsDocs{
    .systemHelp = "windows.txt beside the programs",
    .recovery = "recovery.txt beside the programs",
};

// This build's documents (one definition per platform).
[[nodiscard]] const UserDocs& ThisSystemDocs();

}  // namespace tavelin
