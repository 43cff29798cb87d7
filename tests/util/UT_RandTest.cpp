/*
 * Checks two random generators and a rounding helper against the C library, recomputed formulas
 * and fixed lists of expected draws. One generator steps a 48-bit state, either process-wide or
 * held by the caller. The other draws from whichever state buffer is current, and UTinitstate and
 * UTsetstate switch that buffer and return the one they replace. Both keep state across tests, so
 * a test seeds before it draws or runs in a fresh program. A test that installs a local buffer
 * must put the former one back before its own goes out of scope.
 */
#include "util/UT_Rand.h"

#include <gtest/gtest.h>

#include "tests/support/KvTestSupport.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// The generators' initial state, seen in a fresh copy of the program:
// another test of this one may have drawn already.
TEST(UT_RandTest, InitialStateUnseededGeneratorsStartFromTheirClassicStates)
{
    kvtest::inFreshProgram([] {
        // The 48-bit state starts at 0x1234ABCD330E.
        unsigned short x[3] = {0x330E, 0xABCD, 0x1234};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(erand48(x), UTdrand48()) << "draw " << i;

        // The additive generator starts as if seeded with 1 (values derived
        // from the seeding and feedback rules).
        const long expected[] = {2078917053, 143302914, 1027100827, 1953210302,
                                 755253631,  2002600785, 1405390230, 45248011};
        for (long e : expected)
            EXPECT_EQ(e, UTrandom());
    });
}

TEST(UT_RandTest, RoundingHalvesGoUpInDoublePrecision)
{
    // The inputs are floats whose sum with 0.5 is inexact in float. 0.49999997f + 0.5 would round
    // to 1.0 there and give 1, while in double it stays below 1 and gives 0. Likewise 8388609 +
    // 0.5 would become 8388610.
    struct Case
    {
        float in;
        double out;
    } cases[] = {
        {2.5f, 3.0},        {-2.5f, -2.0},    {-0.5f, 0.0},
        {0.49999997f, 0.0}, {1.5f, 2.0},      {-1.5f, -1.0},
        {-0.49999997f, 0.0}, {-0.50000006f, -1.0}, {8388609.0f, 8388609.0},
        {16777216.0f, 16777216.0}, {-3.7f, -4.0}, {0.0f, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out, UTround(c.in)) << "UTround(" << c.in << ")";
}

TEST(UT_RandTest, Drand48AgreesWithTheCLibraryForManySeeds)
{
    const long seeds[] = {0, 1, 42, -1, 0x7fffffffL, -123456789L, 0x1234ABCDL};
    for (long seed : seeds)
    {
        UTsrand48(seed);
        // The seed's low 32 bits sit above a fixed low word of 0x330E. Seed -1 gives the words
        // 0x330E, 0xffff, 0xffff, and 0x1234ABCD gives the state an unseeded generator starts
        // from.
        uint32_t s = (uint32_t)seed;
        unsigned short x[3] = {0x330E, (unsigned short)(s & 0xffff),
                               (unsigned short)(s >> 16)};
        for (int i = 0; i < 20000; ++i)
        {
            double expected = erand48(x);
            double got = UTdrand48();
            // Exact comparison works because a draw is a 48-bit integer over 2^48, which a double
            // holds without rounding.
            ASSERT_EQ(expected, got) << "seed " << seed << " draw " << i;
            ASSERT_GE(got, 0.0);
            ASSERT_LT(got, 1.0);
        }
    }
}

TEST(UT_RandTest, Erand48StepsTheCallersStateLikeTheCLibrary)
{
    unsigned short mine[3] = {0xffff, 0xffff, 0xffff};
    unsigned short theirs[3] = {0xffff, 0xffff, 0xffff};
    for (int i = 0; i < 5000; ++i)
    {
        ASSERT_EQ(erand48(theirs), UTerand48(mine)) << "draw " << i;
        ASSERT_EQ(0, memcmp(mine, theirs, sizeof(mine))) << "draw " << i;
    }

    // The caller's state is independent of the process-wide one.
    UTsrand48(7);
    double first = UTdrand48();
    // Reseeding makes the next process-wide draw equal to first again, unless the UTerand48 call
    // in between steps the shared state.
    UTsrand48(7);
    unsigned short other[3] = {1, 2, 3};
    UTerand48(other);
    EXPECT_EQ(first, UTdrand48());
}

TEST(UT_RandTest, SeedZeroGivesState0x330E)
{
    UTsrand48(0);
    unsigned short x[3] = {0x330E, 0, 0};
    EXPECT_EQ(erand48(x), UTdrand48());
    // (0x5DEECE66D * 0x330E + 0xB) mod 2^48, over 2^48.
    uint64_t next = (0x5DEECE66DULL * 0x330EULL + 0xBULL) & ((1ULL << 48) - 1);
    // The draw above already advanced the state, so it is seeded again. The product plus 0xB is
    // 329558794195201, and the mask takes 2^48 off once, leaving 48083817484545, a draw of about
    // 0.1708.
    UTsrand48(0);
    EXPECT_EQ((double)next / 281474976710656.0, UTdrand48());
}

namespace {

// Reads the type recorded in word 0 of a state buffer.
int
recordedType(const char *buffer)
{
    // Word 0 holds 5 * position + type, so the remainder is the type wherever the position stands:
    // 13 means type 3 at position 2.
    uint32_t w;
    memcpy(&w, buffer, 4);
    return (int)(w % 5);
}

} // namespace

TEST(UT_RandTest, SeedOneReproducesTheBuiltInTable)
{
    alignas(4) char buffer[128];
    char *previous = UTinitstate(1, buffer, sizeof(buffer));
    ASSERT_NE(nullptr, previous);
    const long expected[] = {2078917053, 143302914, 1027100827, 1953210302};
    for (long e : expected)
        EXPECT_EQ(e, UTrandom());

    // Reseeding the current buffer restarts the sequence.
    UTsrandom(1);
    for (long e : expected)
        EXPECT_EQ(e, UTrandom());

    // A small type 1 buffer with another seed (derived values).
    alignas(4) char small[32];
    // The returned pointer is dropped on purpose: it is buffer, while previous still names the one
    // to restore at the end.
    UTinitstate(12345, small, sizeof(small));
    const long expected7[] = {91605398, 363941698, 974626011, 1049021682,
                              1677394843};
    for (long e : expected7)
        EXPECT_EQ(e, UTrandom());
    UTsetstate(previous);
}

TEST(UT_RandTest, BufferSizeSelectsTheGeneratorType)
{
    // Sizes lie on both sides of the limits 32, 64, 128 and 256; a size between two limits takes
    // the lower type, so 63 bytes still gives type 1.
    struct Case
    {
        int bytes;
        int type;
    } cases[] = {{8, 0},   {16, 0},  {31, 0},  {32, 1},  {63, 1},
                 {64, 2},  {127, 2}, {128, 3}, {255, 3}, {256, 4},
                 {1000, 4}};
    std::vector<char> buffer(1000);
    for (const Case &c : cases)
    {
        char *previous = UTinitstate(3, buffer.data(), c.bytes);
        ASSERT_NE(nullptr, previous);
        EXPECT_EQ(c.type, recordedType(buffer.data())) << c.bytes << " bytes";
        UTsetstate(previous);
    }
}

TEST(UT_RandTest, AdditiveStepAgreesWithTheCLibraryOnTheSameState)
{
    // The state buffers share their layout with the C library's, so after
    // our seeding the C library's random_r must continue the same sequence.
    const int sizes[] = {16, 32, 64, 128, 256};
    for (int size : sizes)
    {
        std::vector<int32_t> mine(size / 4), copy(size / 4);
        char *buf = reinterpret_cast<char *>(mine.data());
        char *previous = UTinitstate(987654321u, buf, size);
        // 37 is no multiple of the additive table lengths 7, 15, 31 and 63, so the recorded
        // position is not the start and the library has to honour it.
        for (int i = 0; i < 37; ++i)
            UTrandom();
        UTsetstate(previous); // records the position in word 0
        // Copied only after the switch, since word 0 is out of date while the buffer is in use.
        // The two generators then step separate tables.
        copy = mine;

        // setstate_r records the position of the buffer it leaves, so it
        // needs one to start from.
        struct random_data rd;
        // initstate_r looks at the state pointer already in rd, so it must be null beforehand.
        memset(&rd, 0, sizeof(rd));
        alignas(4) char scratch[128];
        ASSERT_EQ(0, initstate_r(1, scratch, sizeof(scratch), &rd));
        ASSERT_EQ(0, setstate_r(reinterpret_cast<char *>(copy.data()), &rd));

        previous = UTsetstate(buf);
        for (int i = 0; i < 20000; ++i)
        {
            int32_t theirs = 0;
            ASSERT_EQ(0, random_r(&rd, &theirs));
            long ours = UTrandom();
            ASSERT_EQ((long)theirs, ours) << size << " bytes, draw " << i;
            ASSERT_GE(ours, 0);
            ASSERT_LT(ours, 0x80000000L);
        }
        UTsetstate(previous);
    }
}

TEST(UT_RandTest, TypeZeroIsTheThirtyOneBitCongruence)
{
    alignas(4) char buffer[16];
    char *previous = UTinitstate(5, buffer, sizeof(buffer));
    uint32_t x = 5;
    for (int i = 0; i < 100; ++i)
    {
        // Unsigned wrap-around at 2^32 does no harm, because only the low 31 bits are kept. From 5
        // the first value is 5517588570 mod 2^31 = 1222621274, and the draw is the whole state.
        x = (1103515245u * x + 12345u) & 0x7fffffffu;
        ASSERT_EQ((long)x, UTrandom());
    }
    UTsetstate(previous);
}

TEST(UT_RandTest, SwitchingBuffersContinuesEachSequence)
{
    const int n = 50;
    alignas(4) char a[128], b[64];

    // Reference sequences, each drawn alone.
    std::vector<long> refA, refB;
    char *original = UTinitstate(11, a, sizeof(a));
    for (int i = 0; i < n; ++i)
        refA.push_back(UTrandom());
    UTinitstate(22, b, sizeof(b));
    for (int i = 0; i < n; ++i)
        refB.push_back(UTrandom());

    // The same, interleaved in uneven runs.
    UTinitstate(11, a, sizeof(a));
    // b must be installed last: the loop's first switch to a expects b back.
    UTinitstate(22, b, sizeof(b));
    size_t ia = 0, ib = 0;
    int run = 1;
    while (ia < refA.size() || ib < refB.size())
    {
        EXPECT_EQ(b, UTsetstate(a));
        for (int k = 0; k < run && ia < refA.size(); ++k)
            ASSERT_EQ(refA[ia++], UTrandom());
        EXPECT_EQ(a, UTsetstate(b));
        for (int k = 0; k < run + 2 && ib < refB.size(); ++k)
            ASSERT_EQ(refB[ib++], UTrandom());
        // Run lengths cycle through 1 to 5, with b drawing two more per round. b finishes its 50
        // draws after 10 rounds and a after 18, hence the bounds in the inner loops.
        run = run % 5 + 1;
    }
    UTsetstate(original);
}

TEST(UT_RandTest, TooSmallBufferChangesNothing)
{
    alignas(4) char a[128], tiny[7];
    memset(tiny, 0x5a, sizeof(tiny));
    char *original = UTinitstate(99, a, sizeof(a));
    long first = UTrandom();
    (void)first;
    std::vector<long> expected;
    {
        alignas(4) char copy[128];
        UTsetstate(a); // records the position
        memcpy(copy, a, sizeof(a));
        // The upcoming draws are taken from the copy, so a stays at its recorded position.
        UTsetstate(copy);
        for (int i = 0; i < 10; ++i)
            expected.push_back(UTrandom());
        // Leaves copy while it still exists and resumes a where it stood.
        UTsetstate(a);
    }
    // Seven bytes is one short of the smallest size used above. The call must return null, leave
    // tiny unwritten and keep a current, so the draws below still match.
    EXPECT_EQ(nullptr, UTinitstate(1, tiny, sizeof(tiny)));
    for (unsigned char c : tiny)
        EXPECT_EQ(0x5a, c);
    for (long e : expected)
        EXPECT_EQ(e, UTrandom());
    UTsetstate(original);
}
