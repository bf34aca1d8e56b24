// SPDX-License-Identifier: Apache-2.0
// The exit codes a program has (base/exit_codes.h, each named for its programs in the comment
// above it) are the ones its manual page lists under EXIT STATUS: scripts read the page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tavelin {
namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The codes whose comment names one of `programs` ("tavelin-cli: ...").
std::set<int> HeaderCodes(const std::set<std::string>& programs) {
    static const std::regex comment(R"(^// ([^:]+): )");
    static const std::regex code(R"(^inline constexpr int kExit\w+ = (\d+);)");
    std::set<int> codes;
    std::string owner;
    for (const std::string& line : Lines(TAVELIN_SOURCE_DIR "/src/base/exit_codes.h")) {
        std::smatch match;
        if (std::regex_search(line, match, comment)) owner = match[1];
        if (std::regex_search(line, match, code) && programs.count(owner) != 0)
            codes.insert(std::stoi(match[1]));
    }
    return codes;
}

// The "*N*" entries of the page's EXIT STATUS section.
std::set<int> ManualCodes(const std::string& page) {
    static const std::regex entry(R"(^\*(\d+)\*$)");
    std::set<int> codes;
    bool inSection = false;
    for (const std::string& line : Lines(TAVELIN_SOURCE_DIR "/" + page)) {
        if (line.rfind("# ", 0) == 0) inSection = line == "# EXIT STATUS";
        std::smatch match;
        if (inSection && std::regex_match(line, match, entry)) codes.insert(std::stoi(match[1]));
    }
    return codes;
}

struct ManualRow {
    const char* name;
    const char* page;
    std::set<std::string> programs;
};

const ManualRow kManualRows[] = {
    {"Cli", "src/cli/tavelin-cli.1.scd", {"Every program", "tavelin-cli"}},
    {"Window", "src/gui/tavelin.1.scd", {"Every program", "The window programs"}},
};

class ExitCodesManualTest : public ::testing::TestWithParam<ManualRow> {};

TEST_P(ExitCodesManualTest, ListsEveryCodeOfItsProgramAndNoOther) {
    const std::set<int> header = HeaderCodes(GetParam().programs);
    ASSERT_GE(header.size(), 4u) << "the header's comments no longer name the programs";
    EXPECT_EQ(ManualCodes(GetParam().page), header);
}

INSTANTIATE_TEST_SUITE_P(Pages, ExitCodesManualTest, ::testing::ValuesIn(kManualRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin
