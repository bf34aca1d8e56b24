// SPDX-License-Identifier: Apache-2.0
#include "cli/info_command.h"

#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/device_list.h"
#include "app/product_text.h"
#include "base/path_text.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/image_file_advice.h"
#include "cli/json_line.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace tavelin::cli {
namespace {

// Major and minor number as the two nibbles read, without any product's display offset.
std::string VersionText(std::uint8_t version) {
    return std::to_string(version >> 4) + "." + std::to_string(version & 0x0F);
}

// Why the file is no firmware image; "" when it is one.
std::string Problem(const std::optional<IdentityBlock>& identity) {
    if (!identity) return "too_short";
    if (!identity->HasValidMarker()) return "bad_marker";
    return "";
}

nlohmann::ordered_json Describe(const std::string& path, const FileBytes& file) {
    const std::optional<IdentityBlock> identity = ImageIdentity(file.bytes);
    const std::string problem = Problem(identity);
    // Without the marker the product code and version bytes mean nothing.
    const bool valid = problem.empty();
    nlohmann::ordered_json info{{"path", path}, {"length", file.bytes.size()}};
    info["identity"] = identity ? nlohmann::ordered_json(FormatIdentityBytes(*identity)) : nullptr;
    info["product"] = valid ? nlohmann::ordered_json(GetProductText(*identity)) : nullptr;
    info["version"] = valid ? nlohmann::ordered_json(VersionText(identity->Version())) : nullptr;
    info["valid"] = valid;
    info["problem"] = valid ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(problem);
    return info;
}

// The problem in words, for the text output and stderr.
std::string ProblemText(const nlohmann::ordered_json& info) {
    if (info["problem"] == "too_short") {
        return "the file ends before its identity block: an image is longer than " +
               std::to_string(isp::kImageIdentityMinLength - 1) + " bytes";
    }
    return "its identity block does not start with the marker e0";
}

void PrintText(const nlohmann::ordered_json& info) {
    // Why there is none is said once, on stderr.
    const auto field = [&](const char* key) {
        return info[key].is_null() ? std::string("(none)") : info[key].get<std::string>();
    };
    std::printf("File:     %s\n", info["path"].get<std::string>().c_str());
    std::printf("Length:   %zu bytes\n", info["length"].get<std::size_t>());
    std::printf("Identity: %s\n", field("identity").c_str());
    std::printf("Product:  %s\n", field("product").c_str());
    std::printf("Version:  %s\n", field("version").c_str());
}

}  // namespace

CLI::App* InfoCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("info", "Show what a firmware image file holds");
    sub->add_option("IMAGE", m_image, "Firmware image file (*.bin)")->required();
    sub->add_flag("--json", m_json, "Print as JSON");
    return sub;
}

int InfoCommand::Run(const GlobalOptions&) {
    if (const std::string problem = ImagePathProblem(m_image); !problem.empty()) {
        PrintError(problem);
        return kExitUsage;
    }
    const FileBytes file = ReadWholeFile(PathFromUtf8(m_image));
    if (!file.Ok()) {
        PrintError("cannot read " + m_image +
                   (file.status == FileReadStatus::TooLarge
                        ? ": it is far too large to be a firmware image."
                        : ": check the path and that you may read it."));
        return kExitRefused;
    }
    const nlohmann::ordered_json info = Describe(m_image, file);
    if (m_json) {
        PrintJsonLine("image", info);
    } else {
        PrintText(info);
    }
    if (info["valid"]) return kExitSuccess;
    PrintError(m_image + " is not a firmware image: " + ProblemText(info) + ".");
    return kExitRefused;
}

}  // namespace tavelin::cli
