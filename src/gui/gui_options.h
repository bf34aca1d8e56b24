// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelin::gui {

// The command line of the window program. Read before the toolkit starts, so that a wrong
// argument is answered without a display; the toolkit's own options are let through. The
// arguments are UTF-8 (as the Windows program reads its command line too), and every path
// is made from them with PathFromUtf8.
struct GuiOptions {
    bool help = false;
    bool simulate = false;
    std::optional<std::filesystem::path> scenario;  // none: the built-in scenario
    bool verbose = false;                           // diagnostic channels on stderr
    std::optional<std::filesystem::path> capture;   // every control transfer, as pcap
    // Unattended demonstration, for screenshots: scan, pick each image in turn, update.
    // Not in the usage text; never part of a normal run.
    std::vector<std::filesystem::path> demoImages;
};

inline constexpr const char* kUsage =
    "Usage: tavelin [--simulate [SCENARIO.json]] [-v] [--capture FILE.pcap]\n"
    "  --simulate [FILE]    work on simulated controllers (the built-in one, or those of FILE)\n"
    "  -v, --verbose        write the debug and trace channels to stderr\n"
    "  --capture FILE.pcap  record every control transfer of the session into a pcap file\n"
    "  --version            show the program's name and version\n"
    "  -h, --help           show this text\n";

// The text --help or --version print, answered before any window or display exists; nullopt
// when the arguments (program name excluded) ask for the window.
[[nodiscard]] std::optional<std::string> ImmediateAnswer(const std::vector<std::string>& args);

// nullopt with a message in `error` when the arguments (program name excluded) are wrong.
[[nodiscard]] std::optional<GuiOptions> ParseGuiOptions(const std::vector<std::string>& args,
                                                        std::string& error);

// Why the toolkit would find no display to open the window on, in one line; "" when it
// will (or when it was told which platform to use).
[[nodiscard]] std::string MissingDisplay(const std::vector<std::string>& args);

}  // namespace tavelin::gui
