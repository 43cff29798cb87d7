#include "util/UT_FloatArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

UT_FloatArray make(std::initializer_list<float> vals)
{
    UT_FloatArray a;
    for (float v : vals)
        a.append(v);
    return a;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

int nonNegative(float *entry, void *)
{
    return *entry >= 0;
}

} // namespace

TEST(UT_FloatArrayTest, GrowthAndCountedConstructor)
{
    UT_FloatArray a;
    for (int i = 0; i < 6; ++i)
        a.append(float(i));
    EXPECT_EQ(a.capacity(), 10u);
    UT_FloatArray b(8, 3);
    EXPECT_EQ(b.capacity(), 8u);
    ASSERT_EQ(b.count(), 3u);
    EXPECT_EQ(b[2], 0.0f);
    b.fill(2.5f);
    EXPECT_EQ(b[0], 2.5f);
    EXPECT_EQ(b[2], 2.5f);
    // The opened slot reads 0, not the moved entry's copy: as with inserts
    // past the end, every entry below the count is a value someone wrote
    // or 0, so a caller that fails to store never leaves a stale sample.
    EXPECT_EQ(b.insertEmpty(1), 1);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_EQ(b[3], 2.5f);

    UT_FloatArray c = make({-1, -2, 3});
    EXPECT_EQ(c.findIf(nonNegative, nullptr), 2);
}

TEST(UT_FloatArrayTest, NaNEqualsEverything)
{
    UT_FloatArray a = make({1, NaN, 5});
    EXPECT_EQ(a.find(1), 0);
    EXPECT_EQ(a.find(5), 1);  // stops at the NaN
    EXPECT_EQ(a.find(42), 1);
    EXPECT_EQ(a.find(5, 2), 2);
    EXPECT_EQ(a.findAndRemove(5), 1);
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(a[1], 5.0f);

    UT_FloatArray x = make({1, NaN});
    UT_FloatArray y = make({1, 7});
    EXPECT_EQ(x == y, 1);
    UT_FloatArray z = make({1.5f, 7});
    EXPECT_EQ(z == y, 0);
    UT_FloatArray zero = make({0.0f});
    UT_FloatArray negZero = make({-0.0f});
    EXPECT_EQ(zero == negZero, 1);
}

TEST(UT_FloatArrayTest, SortAscendingTolerance)
{
    UT_FloatArray a = make({3, 1.000001f, -2, 1.0f, 2, 0.5f, -7});
    a.sortAscending();
    std::vector<float> got(a.data(), a.data() + a.count());
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], -7.0f);
    EXPECT_EQ(got[1], -2.0f);
    EXPECT_EQ(got[2], 0.5f);
    // 1.0 and 1.000001 count as equal: either order.
    EXPECT_TRUE((got[3] == 1.0f && got[4] == 1.000001f) ||
                (got[3] == 1.000001f && got[4] == 1.0f));
    EXPECT_EQ(got[5], 2.0f);
    EXPECT_EQ(got[6], 3.0f);

    // Values 2e-5 apart are ordered.
    UT_FloatArray b = make({1.00002f, 1.0f});
    b.sortAscending();
    EXPECT_EQ(b[0], 1.0f);

    // A NaN compares equal to everything; sorting must still keep every
    // value exactly once.
    UT_FloatArray c = make({5, NaN, 1, 4, NaN, 2, 3});
    c.sortAscending();
    int nans = 0;
    float sum = 0;
    for (unsigned i = 0; i < c.count(); ++i) {
        if (std::isnan(c[i]))
            ++nans;
        else
            sum += c[i];
    }
    EXPECT_EQ(nans, 2);
    EXPECT_EQ(sum, 15.0f);
}
