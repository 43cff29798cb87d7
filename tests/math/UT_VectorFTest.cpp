#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "math/UT_IntVector.h"
#include "math/UT_VectorF.h"

namespace {

void fill(UT_VectorF &v, std::initializer_list<float> values)
{
    int i = v.getLow();
    for (float f : values)
        v(i++) = f;
}

} // namespace

TEST(UT_VectorFTest, RangeAndNorms)
{
    UT_VectorF v(1, 3);
    EXPECT_EQ(v.getLow(), 1);
    EXPECT_EQ(v.getHigh(), 3);
    EXPECT_TRUE(v.isOwned());
    fill(v, {1, -2, 3});
    EXPECT_DOUBLE_EQ(v.norm(0), 3.0);
    EXPECT_DOUBLE_EQ(v.norm(1), 6.0);
    EXPECT_DOUBLE_EQ(v.norm(2), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(v.norm(7), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(v.norm2(), 14.0);

    // The largest magnitude wins whatever its sign or place.
    fill(v, {-5, 4, 1});
    EXPECT_DOUBLE_EQ(v.norm(0), 5.0);

    // An empty vector has zero norms of every type (no element is read).
    UT_VectorF e(1, 0);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.norm(0), 0.0);
    EXPECT_EQ(e.norm(1), 0.0);
    EXPECT_EQ(e.norm(2), 0.0);
    EXPECT_EQ(e.norm2(), 0.0);
    // A reversed range is empty too and allocates safely.
    UT_VectorF r(10, 2);
    EXPECT_TRUE(r.isEmpty());
    r.zero();
    EXPECT_EQ(r.norm(0), 0.0);
}

TEST(UT_VectorFTest, InitReusesOrReplacesTheBlock)
{
    UT_VectorF v(1, 5);
    fill(v, {1, 2, 3, 4, 5});
    float *first = &v(1);
    // A shorter range reuses the block; element low sits where the old
    // first element was, and the contents stay.
    float *base = v.init(3, 5);
    EXPECT_EQ(base, v.base());
    EXPECT_EQ(&v(3), first);
    EXPECT_EQ(v(3), 1);
    EXPECT_EQ(v(5), 3);
    // The same length at another place: still reused.
    v.init(0, 4);
    EXPECT_EQ(&v(0), first);
    // Longer: a new block.
    v.init(1, 50);
    EXPECT_TRUE(v.isOwned());
    v.zero();
    EXPECT_EQ(v.norm(1), 0.0);
}

TEST(UT_VectorFTest, ViewsShareStorage)
{
    UT_VectorF v(1, 6);
    fill(v, {1, 2, 3, 4, 5, 6});
    UT_VectorF s(1, 1);
    s.subVector(v, 3, 5);
    EXPECT_FALSE(s.isOwned());
    EXPECT_EQ(s.getLow(), 1);
    EXPECT_EQ(s.getHigh(), 3);
    EXPECT_EQ(s(1), 3);
    EXPECT_EQ(s(3), 5);
    s(2) = 40;
    EXPECT_EQ(v(4), 40);

    float data[4] = {7, 8, 9, 10};
    UT_VectorF w(1, 2);
    w.wrap(data, 5, 8);
    EXPECT_EQ(w(5), 7);
    EXPECT_EQ(w(8), 10);
    w.rebase(0);
    EXPECT_EQ(w.getLow(), 0);
    EXPECT_EQ(w.getHigh(), 3);
    EXPECT_EQ(w(0), 7);
    EXPECT_EQ(w(3), 10);
    w.negate();
    EXPECT_EQ(data[2], -9);

    // init on a view gets a fresh owned block and leaves the viewed data.
    w.init(0, 3);
    EXPECT_TRUE(w.isOwned());
    w.zero();
    EXPECT_EQ(data[0], -7);

    // A copy owns its own block.
    UT_VectorF c(s);
    EXPECT_TRUE(c.isOwned());
    c(1) = -1;
    EXPECT_EQ(v(3), 3);
    EXPECT_EQ(c(2), 40);
}

TEST(UT_VectorFTest, ViewOfItsOwnStorageStaysValid)
{
    // Narrowing a vector to part of itself must not free the storage the
    // view then points into (run under the address sanitizer).
    UT_VectorF v(1, 5);
    fill(v, {1, 2, 3, 4, 5});
    v.subVector(v, 2, 4);
    EXPECT_EQ(v.getLow(), 1);
    EXPECT_EQ(v.getHigh(), 3);
    EXPECT_EQ(v(1), 2);
    EXPECT_EQ(v(3), 4);
    v(2) = 30;
    EXPECT_EQ(v(2), 30);

    UT_VectorF w(0, 3);
    fill(w, {6, 7, 8, 9});
    w.wrap(&w(2), 1, 2);
    EXPECT_EQ(w(1), 8);
    EXPECT_EQ(w(2), 9);

    // Narrowing to part of another view of its own storage: the block
    // both views point into must stay alive. Fresh blocks of the same size
    // would take the freed one's place and overwrite the elements.
    UT_VectorF u(1, 6);
    fill(u, {1, 2, 3, 4, 5, 6});
    UT_VectorF s(1, 1);
    s.subVector(u, 2, 6);
    u.subVector(s, 2, 3);
    std::vector<std::unique_ptr<UT_VectorF>> churn;
    for (int i = 0; i < 8; i++)
    {
        churn.emplace_back(new UT_VectorF(1, 6));
        churn.back()->zero();
    }
    EXPECT_EQ(u.getHigh(), 2);
    EXPECT_EQ(u(1), 3);
    EXPECT_EQ(u(2), 4);
    EXPECT_EQ(s(1), 2);
    EXPECT_EQ(s(5), 6);
}

TEST(UT_VectorFTest, ElementWiseArithmetic)
{
    UT_VectorF v(1, 3), w(1, 3);
    fill(w, {1, 2, 3});

    fill(v, {10, 20, 30});
    v.subtractFrom(w);
    EXPECT_EQ(v(1), -9);
    EXPECT_EQ(v(3), -27);

    fill(v, {10, 20, 30});
    v.addScaled(2, w);
    EXPECT_EQ(v(2), 24);

    fill(v, {10, 20, 30});
    v.scaleAndAdd(2, w);
    EXPECT_EQ(v(3), 63);

    fill(v, {10, 20, 30});
    v += w;
    v -= w;
    v -= w;
    EXPECT_EQ(v(1), 9);
    v *= 2;
    EXPECT_EQ(v(2), 36);
    v /= 4;
    EXPECT_EQ(v(3), 13.5f);

    EXPECT_DOUBLE_EQ(UTdot(v, w), 4.5 + 18 + 40.5);

    // Assignment copies over this vector's own range only.
    UT_VectorF part(2, 3);
    part(2) = 0;
    part(3) = 0;
    part = w;
    EXPECT_EQ(part(2), 2);
    EXPECT_EQ(part(3), 3);
}
