// SPDX-License-Identifier: Apache-2.0
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin {
namespace {

// Checks SHA-256 against fixed digests and then checks hashing in pieces against hashing in one
// call. The fixed digests come first in importance, since the test with pieces takes Sha256Of as
// its reference. Bytes gives a view of the string without copying it, so the string must outlive
// the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

class Sha256VectorTest : public ::testing::TestWithParam<Vector> {};

// The published test vectors of the standard.
TEST_P(Sha256VectorTest, MatchesTheStandardDigest) {
    EXPECT_EQ(ToHex(Sha256Of(Bytes(GetParam().message))), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256VectorTest,
    ::testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"FourBlocks",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklm"
               "nopqrlmnopqrsmnopqrstnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return info.param.name; });

// Lengths around the padding boundaries (55, 56, 63, 64 bytes into a block) fed in uneven
// pieces must give the digest of the whole message fed at once.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::vector<std::uint8_t> message(1000);
    // Neighbouring 64-byte blocks start with different values under this pattern, so a swapped or
    // repeated block changes the digest.
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i * 31 + 7);
    // Padding needs one marker byte and eight length bytes. With 55 bytes that makes 55 + 1 + 8 =
    // 64 and fits one block, while 56 spills into a second; 119 and 120 are the same pair one
    // block later.
    for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const std::span<const std::uint8_t> whole(message.data(), length);
        for (const std::size_t piece : {1u, 3u, 63u, 64u, 100u}) {
            Sha256 hash;
            // The last piece is trimmed to what remains: 120 bytes in pieces of 100 go in as 100
            // and 20.
            for (std::size_t at = 0; at < length; at += piece)
                hash.Update(whole.subspan(at, std::min(piece, length - at)));
            EXPECT_EQ(hash.Finish(), Sha256Of(whole)) << length << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, OneChangedByteChangesTheDigest) {
    std::vector<std::uint8_t> message(300, 0x5A);
    const Sha256Digest before = Sha256Of(message);
    // 300 bytes are four whole blocks and 44 bytes, so the changed byte lies in the partly filled
    // last block, which Finish has to include.
    message[299] ^= 0x01;
    EXPECT_NE(Sha256Of(message), before);
}

}  // namespace
}  // namespace tavelin
