#include "util/UT_Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

// The bytes (i * 131 + 7) mod 251, the pattern the reference digests were
// computed on (Python's hashlib).
std::vector<unsigned char> pattern(size_t n)
{
    std::vector<unsigned char> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = (unsigned char)((i * 131 + 7) % 251);
    return out;
}

} // namespace

// Lengths around the padding's edges: the length field fits the last block
// (55), just does not (56, 57), and whole blocks (64, 128).
TEST(UT_Sha256Test, DigestsMatchTheReferenceAroundTheBlockEdges)
{
    struct Case {
        size_t length;
        const char *digest;
    } cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1, "ca358758f6d27e6cf45272937977a748fd88391db679ceda7dc7bf1f005ee879"},
        {3, "3d632ab1d880525e5c30b3d9dd2e17ea429f4ec28431bb5c402a07ebe0065f8c"},
        {55, "4cfcc2771bfe1d9569dff80565efddb245e4f480503e29f39cabd2a803df639a"},
        {56, "8c6fabc04644a28838809bbf23aac665f574f8e350c3fc620aecd58193fc6fe9"},
        {57, "09602578f94a487c64ca0fbb0af28fd2f71029df38c5c5749c101ec5a76e9e14"},
        {63, "f9740f526ff5b76381fbd8f27333de45ff77bc1e6cd2d696357f837f2c6fb3bd"},
        {64, "0277d2ee9ab7ac130da65c6f8b6612449f1f95adc68597a55393ebfde47d72cb"},
        {65, "b04cf89fc1dd2c3998754469afe354193d0351a8869a4c01c78e5f3fd9c288c5"},
        {119, "b51f2c1e02e208228bafda3bc6f9a8e6ffacf75f0301d8269842aae671c9b339"},
        {120, "639876f579bd42ba160da4bc4a5a4a0b24368fcf1b946666e4fcaca9ac3df4c8"},
        {128, "d7e35d44a21df6aedb1dde3425d95884df446995820ccec65182c2d821d21727"},
        {1000, "557a0d461baa2b2c24a7b8bf35cb30016e7044666719436f38a03d7e84238259"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<unsigned char> bytes = pattern(c.length);
        EXPECT_EQ(UTsha256Hex(bytes.data(), bytes.size()), c.digest);
        // Fed in uneven pieces, the stream has the same digest.
        UT_Sha256 sha;
        for (size_t at = 0, piece = 1; at < bytes.size(); piece = piece * 2 + 1) {
            size_t n = std::min(piece, bytes.size() - at);
            sha.update(bytes.data() + at, n);
            at += n;
        }
        EXPECT_EQ(sha.finishHex(), c.digest);
        // The object starts over after finishing.
        sha.update("abc", 3);
        EXPECT_EQ(sha.finishHex(),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

// A stream of several megabytes against the system's own tool.
TEST(UT_Sha256Test, ALongStreamMatchesTheSystemTool)
{
    if (!kvtest::haveProgram("sha256sum"))
        GTEST_SKIP() << "no sha256sum";
    kvtest::ScratchDir scratch;
    const std::vector<unsigned char> bytes = pattern((size_t(5) << 20) + 17);
    const std::string path = scratch.file("data");
    ASSERT_TRUE(kvtest::writeFile(path, std::string(bytes.begin(), bytes.end())));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("sha256sum '" + path + "'", &out), 0);
    UT_Sha256 sha;
    for (size_t at = 0; at < bytes.size(); at += 4099)
        sha.update(bytes.data() + at, std::min<size_t>(4099, bytes.size() - at));
    EXPECT_EQ(sha.finishHex(), out.substr(0, 64));
}
