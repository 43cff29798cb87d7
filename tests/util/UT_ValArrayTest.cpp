#include "util/UT_ValArray.h"

#include "tests/util/UtArrayGrowth.h"
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Vec3 {
    float x, y, z;
};

bool isZero(const Vec3 &v)
{
    static const Vec3 zero = {0, 0, 0};
    return std::memcmp(&v, &zero, sizeof v) == 0;
}

// A record that counts its constructions and destructions.
struct Tracked {
    static int constructed;
    static int destroyed;
    int magic;
    int value;
    Tracked() : magic(42), value(0) { ++constructed; }
    ~Tracked() { ++destroyed; }
};
int Tracked::constructed = 0;
int Tracked::destroyed = 0;

} // namespace

TEST(UT_ValArrayTest, AutoExtendingAccessAndInsertPastEnd)
{
    UT_ValArray<Vec3> a;
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    a(3);
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ(a.count(), 4u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_TRUE(isZero(a[i])) << i;
    EXPECT_EQ(a.insertEmpty(7), 7);
    EXPECT_EQ(a.capacity(), 12u);
    EXPECT_EQ(a.count(), 8u);

    a(1).x = 5;
    EXPECT_EQ(a[1].x, 5.0f);
    a(12).y = 2; // exactly index + 1, no slack
    EXPECT_EQ(a.capacity(), 13u);
    EXPECT_EQ(a.count(), 13u);
}

TEST(UT_ValArrayTest, InsertInsideGrowsByFive)
{
    UT_ValArray<Vec3> a(2);
    a.append({1, 1, 1});
    a.append({2, 2, 2});
    EXPECT_EQ(a.capacity(), 2u);
    EXPECT_EQ(a.insertEmpty(0), 0);
    EXPECT_EQ(a.capacity(), 7u);
    ASSERT_EQ(a.count(), 3u);
    EXPECT_EQ(a[1].x, 1.0f);
    EXPECT_EQ(a[2].x, 2.0f);
    EXPECT_EQ(a.append({3, 3, 3}), 3);
    EXPECT_EQ(a[3].z, 3.0f);

    a.cycle(1);
    EXPECT_EQ(a[0].x, 3.0f);
    EXPECT_EQ(a[2].x, 1.0f);
    a.cycle(-1);
    EXPECT_EQ(a[1].x, 1.0f);
    EXPECT_EQ(a[3].x, 3.0f);

    EXPECT_EQ(a.removeIndex(1), 1);
    ASSERT_EQ(a.count(), 3u);
    EXPECT_EQ(a[1].x, 2.0f);
    EXPECT_EQ(a[2].x, 3.0f);
    // The slot freed at the end comes back zeroed, not holding the bytes
    // of the record that was removed (a record that owns something would
    // otherwise come back as a second owner).
    a(3);
    EXPECT_TRUE(isZero(a[3]));

    EXPECT_EQ(a.resize(2), 1);
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(a.resize(0), 1);
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.data(), nullptr);
}

// Records grow 5 at a time up to 255 (5, 10, ..., 255) and auto-extending
// access takes exactly index + 1 below 254 slots; from there both grow by
// at least half the capacity: a million appends or writes past the end
// change the capacity a bounded number of times. The fixed step of 5 and
// the exact index + 1 are kept only for small arrays: on a large one each
// step copies the whole block, so a long run of appends or writes past the
// end (a synth's vertices) would be quadratic.
TEST(UT_ValArrayTest, LargeArraysGrowGeometrically)
{
    const unsigned total = 1000000;
    UT_ValArray<Vec3> a, b;
    std::vector<unsigned> caps, capsB;
    for (unsigned i = 0; i < total; ++i) {
        ASSERT_EQ(a.append({float(i), 0, 0}), int(i));
        b(i).y = float(i);
        uttest::noteCapacity(caps, a.capacity());
        uttest::noteCapacity(capsB, b.capacity());
    }
    uttest::expectGeometricGrowth(caps, capsB);
    ASSERT_EQ(a.count(), total);
    ASSERT_EQ(b.count(), total);
    for (unsigned i = 0; i < total; i += 9973) {
        ASSERT_EQ(a[i].x, float(i));
        ASSERT_EQ(b[i].y, float(i));
    }
}

TEST(UT_ValArrayTest, ConstructsOpenedRecordsButNeverDestroys)
{
    Tracked::constructed = Tracked::destroyed = 0;
    {
        UT_ValArray<Tracked> a(4, 9);
        EXPECT_EQ(a.count(), 4u);
        EXPECT_EQ(Tracked::constructed, 4);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(a[i].magic, 42);
        a[0].value = 1;
        a[1].value = 2;
        a.insertEmpty(1);
        EXPECT_EQ(a[1].magic, 42);
        EXPECT_EQ(a[1].value, 0);
        EXPECT_EQ(a[2].value, 2);
        a(8);
        EXPECT_EQ(a.count(), 9u);
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ(a[i].magic, 42) << i;
        a.insertEmpty(12);
        for (unsigned i = 9; i < 13; ++i)
            EXPECT_EQ(a[i].magic, 42) << i;
        Tracked::constructed = 0;
    }
    EXPECT_EQ(Tracked::destroyed, 0);
}

// Counts stop below 2^31: indices are returned as int with -1 for failure,
// so a larger one would read as a failure. Sizes past that fail and leave
// the array as it was; an access past it writes to a slot of no array
// rather than past the block.
TEST(UT_ValArrayTest, SizeLimitsReportFailure)
{
    UT_ValArray<Vec3> a;
    a.append({1, 2, 3});
    EXPECT_EQ(a.resize(0x80000000u), 0);
    EXPECT_EQ(a.insertEmpty(0x7fffffffu), -1);
    a(0xffffffffu).x = 9;
    EXPECT_EQ(a.count(), 1u);
    EXPECT_EQ(a[0].x, 1.0f);
}
