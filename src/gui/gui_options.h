#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelin::gui {

// The command line of the window program: tavelin [--simulate [SCENARIO.json]].
struct GuiOptions {
    bool simulate = false;
    std::optional<std::filesystem::path> scenario;  // none: the built-in scenario
    // Unattended demonstration, for screenshots: scan, pick each image in turn, update.
    // Not in the usage text; never part of a normal run.
    std::vector<std::filesystem::path> demoImages;
};

inline constexpr const char* kUsage =
    "Usage: tavelin [--simulate [SCENARIO.json]]\n"
    "  --simulate [FILE]  work on simulated controllers (the built-in one, or those of FILE)\n"
    "  --version          show the product name and version\n"
    "  --help             show this text\n";

// The text --help or --version print, answered before any window or display exists; nullopt
// when the arguments (program name excluded) ask for the window.
[[nodiscard]] std::optional<std::string> ImmediateAnswer(const std::vector<std::string>& args);

// nullopt with a message in `error` when the arguments (program name excluded) are wrong.
[[nodiscard]] std::optional<GuiOptions> ParseGuiOptions(const std::vector<std::string>& args,
                                                        std::string& error);

}  // namespace tavelin::gui
