// SPDX-License-Identifier: Apache-2.0
// Every message that sends the user to a document names it as that platform's package holds
// it: a path under the Linux package's doc folder, or a text file beside the Windows programs.
// A name from the source tree ("docs/...") would send the user to a file they do not have.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/permission_hint.h"
#include "base/user_docs.h"
#include "capture/capture_verdict.h"
#include "cli/repair_advice.h"

namespace tavelin::cli {
namespace {

using Doc = std::string_view UserDocs::*;

// The two identities differ in the last byte, 0x12 against 0x13. By that the advice can tell a
// controller still running what it had from one that already runs the image.
const IdentityBlock kTernOld{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
const IdentityBlock kTernNew{{0xE0, 0x01, 0x02, 0xC2, 0x13}};

// Builds the list a scan would give, without a bus. `apps` and `appPorts` belong together by
// index, so they need the same length.
DeviceList Listed(std::vector<IdentityBlock> apps, const std::vector<std::string>& appPorts,
                  const std::vector<std::string>& bootloaderPorts) {
    // The number of bootloaders is taken from their ports, so the count and the ports cannot
    // disagree.
    DeviceList list(std::move(apps), static_cast<int>(bootloaderPorts.size()));
    list.SetPorts(appPorts, bootloaderPorts);
    return list;
}

// Holds the image's file name and identity fixed, so that a row varies just the failed controller
// and what the scan after it found.
std::string Advice(const FailedController& failed, const DeviceList& after, const UserDocs& docs) {
    return RepairAdvice(failed, after, "tern.bin", kTernNew, docs).advice;
}

struct MessageRow {
    const char* name;
    // A pointer to a member and not a string, so that one row serves both platforms: `docs.*names`
    // picks the document from whichever set is tested.
    Doc names;
    // Takes the documents as an argument instead of asking for the running system's, which lets a
    // test on one platform check the wording of both.
    std::function<std::string(const UserDocs&)> text;
};

// A message is checked because it has a row here; a new message that names a document needs its
// own.
const MessageRow kMessages[] = {
    {"USB unreachable, terminal", &UserDocs::systemHelp,
     [](const UserDocs& d) { return UsbUnreachableText(Audience::Terminal, d); }},
    {"USB unreachable, window", &UserDocs::systemHelp,
     [](const UserDocs& d) { return UsbUnreachableText(Audience::Window, d); }},
    {"libusb cannot start, terminal", &UserDocs::systemHelp,
     [](const UserDocs& d) { return UsbUnavailableText("out of memory", Audience::Terminal, d); }},
    {"libusb cannot start, window", &UserDocs::systemHelp,
     [](const UserDocs& d) { return UsbUnavailableText("out of memory", Audience::Window, d); }},
    {"no controller bound to WinUSB", &UserDocs::systemHelp,
     [](const UserDocs& d) { return WinUsbNoControllerText(d); }},
    {"repair: waits in its bootloader", &UserDocs::recovery,
     [](const UserDocs& d) {
         // The failed port is among the bootloader ports, which selects the advice for a
         // controller waiting there.
         return Advice({"1-2", kTernOld}, Listed({}, {}, {"1-2"}), d);
     }},
    {"repair: still runs what it had", &UserDocs::recovery,
     [](const UserDocs& d) {
         // Same port, old identity: the update changed nothing. The next row differs in the
         // identity alone and gets the advice for a controller that runs the image.
         return Advice({"1-1", kTernOld}, Listed({kTernOld}, {"1-1"}, {}), d);
     }},
    {"repair: runs the image", &UserDocs::recovery,
     [](const UserDocs& d) {
         return Advice({"1-1", kTernOld}, Listed({kTernNew}, {"1-1"}, {}), d);
     }},
    {"repair: off the bus", &UserDocs::recovery,
     [](const UserDocs& d) {
         // An empty list: the port of the failed controller is not found in either mode.
         return Advice({"1-1", kTernOld}, DeviceList(), d);
     }},
    {"repair: without ports", &UserDocs::recovery,
     [](const UserDocs& d) {
         return Advice({"", kTernOld}, DeviceList(), d);
     }},
    {"explain: replug and update", &UserDocs::recovery,
     [](const UserDocs& d) { return capture::CliWording(d).replugAndUpdate; }},
    {"explain: bootloader repair", &UserDocs::recovery,
     [](const UserDocs& d) { return capture::CliWording(d).bootloaderRepair; }},
    {"explain: connect only one", &UserDocs::recovery,
     [](const UserDocs& d) { return capture::CliWording(d).connectOnlyOne; }},
    {"explain: replug after the exit", &UserDocs::recovery,
     [](const UserDocs& d) { return capture::CliWording(d).replugAfterExit; }},
    {"explain: capture ends early", &UserDocs::recovery,
     [](const UserDocs& d) { return capture::CliWording(d).findWhereItIs; }},
};

struct PlatformRow {
    const char* name;
    const UserDocs& docs;
    // The other platform's set, whose names must not turn up in the text.
    const UserDocs& other;
};

const PlatformRow kPlatforms[] = {
    {"Linux", kLinuxDocs, kWindowsDocs},
    {"Windows", kWindowsDocs, kLinuxDocs},
};

bool Has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(UserDocsMessages, EachMessageNamesItsDocumentAsThePlatformShipsIt) {
    for (const PlatformRow& platform : kPlatforms) {
        for (const MessageRow& message : kMessages) {
            // The checks below run in a loop on the same source lines, so a failure has to say
            // which platform and message it belongs to.
            SCOPED_TRACE(std::string(platform.name) + ": " + message.name);
            const std::string text = message.text(platform.docs);
            EXPECT_TRUE(Has(text, platform.docs.*message.names)) << text;
            // Catches a message that ignores its argument and names a fixed document: that would
            // pass for one platform and fail here for the other.
            EXPECT_FALSE(Has(text, platform.other.*message.names)) << text;
            EXPECT_FALSE(Has(text, "docs/")) << text;
        }
    }
}

// Both packages hold the documents under these names: tools/package-deb.sh and
// tools/package-windows.sh check the programs' strings against what they install.
TEST(UserDocsMessages, TheDocumentsAreInstalledFilesOrTextFilesBesideThePrograms) {
    for (const Doc doc : {&UserDocs::systemHelp, &UserDocs::recovery}) {
        // `rfind` with position 0 tries the start of the string alone, so a result of 0 means
        // "begins with".
        EXPECT_EQ((kLinuxDocs.*doc).rfind("/usr/share/doc/tavelin/", 0), 0u) << kLinuxDocs.*doc;
        EXPECT_TRUE(Has(std::string(kWindowsDocs.*doc), ".txt beside the programs"))
            << kWindowsDocs.*doc;
    }
}

// A window started from the desktop's menu has no command line to add --simulate to; it is
// told where the help is. A terminal user may try the simulator.
TEST(UserDocsMessages, OnlyTheTerminalIsToldToTryTheSimulator) {
    for (const PlatformRow& platform : kPlatforms) {
        SCOPED_TRACE(platform.name);
        EXPECT_TRUE(Has(UsbUnreachableText(Audience::Terminal, platform.docs), "--simulate"));
        EXPECT_TRUE(
            Has(UsbUnavailableText("busy", Audience::Terminal, platform.docs), "--simulate"));
        // Kept in a variable because two checks read it: the option must be absent and the pointer
        // to the help present, so an empty text cannot pass.
        const std::string window = UsbUnreachableText(Audience::Window, platform.docs);
        EXPECT_FALSE(Has(window, "--simulate")) << window;
        EXPECT_TRUE(Has(window, "the help is in ")) << window;
        EXPECT_FALSE(
            Has(UsbUnavailableText("busy", Audience::Window, platform.docs), "--simulate"));
    }
}

}  // namespace
}  // namespace tavelin::cli
