#include "util/UT_KeyedHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The bytes 0, 1, ..., n-1: the messages of the published test vectors.
std::vector<unsigned char> counting(size_t n)
{
    std::vector<unsigned char> m(n);
    for (size_t i = 0; i < n; i++)
        m[i] = (unsigned char)i;
    return m;
}

// The key 00 01 .. 0f of the published vectors, as two little-endian words.
const uint64_t theK0 = 0x0706050403020100ull;
const uint64_t theK1 = 0x0f0e0d0c0b0a0908ull;

// The hash of the message 0 .. len-1 under the counting key.
struct Counted {
    size_t len;
    uint64_t want;
};

void expectCounted(uint64_t (*hash)(uint64_t, uint64_t, const void *, size_t),
                   const std::vector<Counted> &cases)
{
    for (const Counted &c : cases) {
        SCOPED_TRACE(c.len);
        const std::vector<unsigned char> m = counting(c.len);
        EXPECT_EQ(hash(theK0, theK1, m.data(), m.size()), c.want);
    }
}

TEST(UT_KeyedHashTest, SipHash24MatchesPublishedVectors)
{
    // The 64-bit SipHash-2-4 vectors of the reference distribution (the
    // 15-byte one is also the worked example of the paper).
    expectCounted(UTsipHash24, {
        {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull},
        {2, 0x0d6c8009d9a94f5aull},  {3, 0x85676696d7fb7e2dull},
        {4, 0xcf2794e0277187b7ull},  {5, 0x18765564cd99a68dull},
        {6, 0xcbc9466e58fee3ceull},  {7, 0xab0200f58b01d137ull},
        {8, 0x93f5f5799a932462ull},  {15, 0xa129ca6149be45e5ull},
    });
}

TEST(UT_KeyedHashTest, SipHash13MatchesReference)
{
    // Zero key: CPython's bytes hash under PYTHONHASHSEED=0 is SipHash-1-3
    // with an all-zero key (values from python3 -c 'hash(b"...")', taken as
    // unsigned). Counting key: a SipHash-c-d transcription of the published
    // definition that reproduces the 2-4 vectors above.
    struct Case {
        uint64_t k0, k1;
        std::string msg;
        uint64_t want;
    } cases[] = {
        {0, 0, "a", 0x407448d2b89b1813ull},
        {0, 0, "abcdefghijk", 0x14215fc65e2c3bd4ull},
        {0, 0, "0123456789abcdef", 0x1d42b30f7e060c24ull},
        {0, 0, "Kelvo point 17", 0xf7363519850e00adull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(UTsipHash13(c.k0, c.k1, c.msg.data(), c.msg.size()), c.want);
    }
    expectCounted(UTsipHash13, {
        {0, 0xabac0158050fc4dcull},  {1, 0xc9f49bf37d57ca93ull},
        {7, 0xd3927d989bb11140ull},  {8, 0x369095118d299a8eull},
        {9, 0x25a48eb36c063de4ull},  {15, 0xd320d86d2a519956ull},
        {16, 0xcc4fdd1a7d908b66ull}, {63, 0x9d199062b7bbb3a8ull},
    });
}

TEST(UT_KeyedHashTest, StringHashUsesTheProcessKey)
{
    const uint64_t *k = UTprocessHashKey();
    EXPECT_EQ(k, UTprocessHashKey());
    EXPECT_FALSE(k[0] == 0 && k[1] == 0);
    const std::string s = "point_name_1234";
    EXPECT_EQ(UTkeyedStringHash(s), UTsipHash13(k[0], k[1], s.data(), s.size()));
    const uint64_t h = UTkeyedStringHash(s);
    EXPECT_EQ(UTkeyedStringHash32(s), uint32_t(h ^ (h >> 32)));
    // Only the bytes count: an embedded zero is hashed, not an end.
    EXPECT_NE(UTkeyedStringHash(std::string_view("a\0b", 3)),
              UTkeyedStringHash(std::string_view("a", 1)));
}

} // namespace
