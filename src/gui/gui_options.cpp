// SPDX-License-Identifier: Apache-2.0
#include "gui/gui_options.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "app/dialog/get_product_info.h"
#include "base/path_text.h"

namespace tavelin::gui {

namespace {

// The toolkit's own options that take a value, and those that do not; it takes them out
// of the arguments itself once it starts.
constexpr std::array<std::string_view, 14> kToolkitOptionsWithValue = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-style",         "-stylesheet", "-session",
    "-display",     "-geometry",           "-title",         "-name"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"-reverse", "-widgetcount", "-nograb",
                                                           "-dograb", "-sync"};

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

template <std::size_t N>
bool IsOneOf(std::string_view arg, const std::array<std::string_view, N>& names) {
    for (const std::string_view name : names) {
        if (arg == name) return true;
    }
    return false;
}

bool HasValue(const std::vector<std::string>& args, std::size_t i) {
    return i + 1 < args.size() && !IsOption(args[i + 1]);
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> ImmediateAnswer(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") return std::string(kUsage);
        if (arg == "--version") return ProgramVersion("tavelin") + "\n";
    }
    return std::nullopt;
}

std::optional<GuiOptions> ParseGuiOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    GuiOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = HasValue(args, i);
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--simulate") {
            options.simulate = true;
            if (hasValue) options.scenario = PathFromUtf8(args[++i]);
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--capture" || arg == "--demo-script") {
            if (!hasValue) {
                error = arg + " needs the path of a file";
                return std::nullopt;
            }
            // UTF-8 on every platform; a path straight from the text would be read in the
            // narrow code page on Windows.
            const std::filesystem::path path = PathFromUtf8(args[++i]);
            if (arg == "--capture")
                options.capture = path;
            else
                options.demoImages.push_back(path);
        } else if (IsOneOf(arg, kToolkitOptionsWithValue) && i + 1 < args.size()) {
            ++i;
        } else if (!IsOneOf(arg, kToolkitFlags)) {
            error = "unknown argument \"" + arg + "\"";
            return std::nullopt;
        }
    }
    return options;
}

std::string MissingDisplay(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "-platform" || arg == "-display") return "";
    }
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return "";
    return "no display to open the window on (DISPLAY is not set); start tavelin from a desktop "
           "session, or use tavelin-cli";
}

}  // namespace tavelin::gui
