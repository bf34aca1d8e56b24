#include "gui/gui_options.h"

#include "app/dialog/get_product_info.h"

namespace tavelin::gui {

namespace {

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

std::optional<std::string> ImmediateAnswer(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") return std::string(kUsage);
        if (arg == "--version") return ProductTitle() + "\n";
    }
    return std::nullopt;
}

std::optional<GuiOptions> ParseGuiOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    GuiOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size() && !IsOption(args[i + 1]);
        if (arg == "--simulate") {
            options.simulate = true;
            if (hasValue) options.scenario = args[++i];
        } else if (arg == "--demo-script") {
            if (!hasValue) {
                error = "--demo-script needs the path of a firmware image";
                return std::nullopt;
            }
            options.demoImages.emplace_back(args[++i]);
        } else {
            error = "unknown argument \"" + arg + "\"";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace tavelin::gui
