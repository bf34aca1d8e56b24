// Replays the fuzzing corpus through the fuzzer entry point, so every build (and the
// sanitizer build in particular) runs the parsers over the stored inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzReplay, EveryCorpusInputRunsThroughTheParsers) {
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVELIN_FUZZ_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++replayed;
    }
    EXPECT_GE(replayed, 8u) << "the corpus went missing";
}

}  // namespace
