// SPDX-License-Identifier: Apache-2.0
// The exit codes a program has (base/exit_codes.h, each named for its programs in the comment
// above it) are the ones its manual page lists under EXIT STATUS: scripts read the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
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

bool StartsWith(const std::string& line, const std::string& start) {
    return line.rfind(start, 0) == 0;
}

// The codes whose comment names one of `programs` ("// tavelin-cli: ...").
std::set<int> HeaderCodes(const std::set<std::string>& programs) {
    const std::string codeStart = "inline constexpr int kExit";
    std::set<int> codes;
    std::string owner;
    for (const std::string& line : Lines(TAVELIN_SOURCE_DIR "/src/base/exit_codes.h")) {
        const std::size_t colon = line.find(": ");
        if (StartsWith(line, "// ") && colon != std::string::npos)
            owner = line.substr(3, colon - 3);
        const std::size_t equals = line.find(" = ");
        if (StartsWith(line, codeStart) && equals != std::string::npos && programs.count(owner))
            codes.insert(std::stoi(line.substr(equals + 3)));
    }
    return codes;
}

// The "*N*" entries of the page's EXIT STATUS section.
std::set<int> ManualCodes(const std::string& page) {
    std::set<int> codes;
    bool inSection = false;
    for (const std::string& line : Lines(TAVELIN_SOURCE_DIR "/" + page)) {
        if (StartsWith(line, "# ")) inSection = line == "# EXIT STATUS";
        const bool entry = line.size() > 2 && line.front() == '*' && line.back() == '*' &&
                           std::all_of(line.begin() + 1, line.end() - 1,
                                       [](unsigned char c) { return std::isdigit(c) != 0; });
        if (inSection && entry) codes.insert(std::stoi(line.substr(1)));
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
