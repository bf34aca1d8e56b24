// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::testing {

// A path in GoogleTest's temporary folder named after the running test (suite, case and
// parameter), so that the cases CTest runs in parallel processes never share a file.
inline std::filesystem::path TestFile(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(stem.begin(), stem.end(), '/', '_');
    return std::filesystem::path(::testing::TempDir()) / (stem + "_" + name);
}

// TestFile(name), holding exactly `bytes` (replaced if it was there).
inline std::filesystem::path WriteTestFile(const std::string& name,
                                           const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path path = TestFile(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// TestFile(name), holding exactly `text`.
inline std::filesystem::path WriteTestText(const std::string& name, std::string_view text) {
    std::filesystem::path path = TestFile(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

}  // namespace tavelin::testing
