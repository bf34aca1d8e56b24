// SPDX-License-Identifier: Apache-2.0
// Replays one fuzzing target's corpus through its entry point, so every build (and the
// sanitizer build in particular) runs the parsers over the stored inputs. Built once per
// target, with the corpus directory, the test name and the least number of inputs given by
// the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzReplay, TAVELIN_FUZZ_TARGET) {
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVELIN_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++replayed;
    }
    EXPECT_GE(replayed, std::size_t{TAVELIN_FUZZ_MIN_INPUTS}) << "the corpus went missing";
}

}  // namespace
