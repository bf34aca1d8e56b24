// SPDX-License-Identifier: Apache-2.0
// Writes the sample firmware images into a directory: one image the default simulated
// controller ("Tern V1.2", E0 01 02 C2 12) accepts, and one for every way the image check
// refuses. Content is deterministic, so builds are reproducible and tests can rely on it.
//
//   make-sample-images OUTPUT_DIR

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kIdentityOffset = 0x2040;
constexpr std::size_t kApplicationStart = 0x1800;
constexpr std::size_t kDefaultLength = 0x4000;
constexpr std::size_t kTooShortLength = 8261;  // ends exactly with the identity block

struct Sample {
    const char* name;
    std::array<std::uint8_t, 5> identity;
    std::size_t length;
};

constexpr std::array<Sample, 9> kSamples{{
    {"tern_v1.3.bin", {0xE0, 0x01, 0x02, 0xC2, 0x13}, kDefaultLength},
    {"tern_v1.4_code01.bin", {0xE0, 0x01, 0x02, 0x01, 0x14}, kDefaultLength},
    {"tern_v1.2.bin", {0xE0, 0x01, 0x02, 0xC2, 0x12}, kDefaultLength},
    {"tern_v1.1.bin", {0xE0, 0x01, 0x02, 0xC2, 0x11}, kDefaultLength},
    {"wren_v1.5.bin", {0xE0, 0x01, 0x02, 0xC3, 0x13}, kDefaultLength},
    {"ventiq_wren_v2_v0.3.bin", {0xE0, 0x01, 0x02, 0xC6, 0x03}, kDefaultLength},
    {"ventiq_wren_v2_v0.4.bin", {0xE0, 0x01, 0x02, 0xC6, 0x04}, kDefaultLength},
    {"bad_marker.bin", {0x00, 0x01, 0x02, 0xC2, 0x13}, kDefaultLength},
    {"too_short.bin", {0xE0, 0x01, 0x02, 0xC2, 0x13}, kTooShortLength},
}};

// Erased flash (0xFF) below the application area, a fixed pseudo-random pattern above it
// that differs per version, so a flash that kept the old image fails verification.
std::vector<std::uint8_t> MakeImage(const Sample& sample) {
    std::vector<std::uint8_t> image(sample.length, 0xFF);
    std::uint32_t state =
        0x2545F491u ^ sample.identity[3] ^ (std::uint32_t{sample.identity[4]} << 8);
    for (std::size_t i = kApplicationStart; i < image.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        image[i] = static_cast<std::uint8_t>(state >> 24);
    }
    for (std::size_t i = 0; i < sample.identity.size(); ++i) {
        image[kIdentityOffset + i] = sample.identity[i];
    }
    return image;
}

bool WriteSample(const std::filesystem::path& dir, const Sample& sample) {
    const std::vector<std::uint8_t> image = MakeImage(sample);
    std::ofstream out(dir / sample.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-images OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (const Sample& sample : kSamples) {
        if (!WriteSample(dir, sample)) {
            std::fprintf(stderr, "make-sample-images: cannot write %s\n",
                         (dir / sample.name).string().c_str());
            return 1;
        }
    }
    return 0;
}
