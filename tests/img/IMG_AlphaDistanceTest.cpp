// The distance rows: on random mattes of several densities, radii and
// alpha ranges, every pixel's squared distance equals a brute-force search
// over all qualifying pixels (and the span search's), and the offsets it
// gives lead to a qualifying pixel at that distance; a span search begun
// from its distances answers as the plain span search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "img/IMG_AlphaDistance.h"
#include "img/IMG_AlphaSpans.h"
#include "img/IMG_Raster.h"

namespace imgalphadistancetest {

TEST(IMG_AlphaDistanceTest, EveryDistanceEqualsABruteForceSearch)
{
    struct Case {
        int w, h, radius, lo, hi, deep;
        double density;
    } cases[] = {
        {40, 30, 5, 255, 255, 0, 0.02},  {40, 30, 12, 100, 255, 0, 0.01},
        {33, 17, 1, 0, 0, 0, 0.3},       {25, 40, 50, 255, 255, 0, 0.001},
        {40, 30, 7, 30000, 65535, 1, 0.05}, {1, 20, 4, 255, 255, 0, 0.1},
        {20, 1, 4, 255, 255, 0, 0.1},    {16, 16, 3, 255, 255, 0, 0.0},
        {16, 16, 3, 0, 255, 0, 1.0},
    };
    std::mt19937 rng(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " radius "
                                          << c.radius << " density "
                                          << c.density);
        IMG_Raster r(short(c.w), short(c.h), c.deep);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<int> alpha(size_t(c.w) * c.h);
        for (size_t i = 0; i < alpha.size(); i++) {
            const int full = c.deep ? 65535 : 255;
            alpha[i] = u(rng) < c.density ? full : int(u(rng) * full * 0.3);
            if (c.deep)
                r.getRaster16()[i] = UT_RGBA16{0, 0, 0, (unsigned short)alpha[i]};
            else
                r.getRaster()[i] = UT_RGBA{0, 0, 0, (unsigned char)alpha[i]};
        }
        IMG_AlphaDistance near;
        ASSERT_TRUE(near.init(&r, c.lo, c.hi, c.radius));
        IMG_AlphaSpans spans(&r, c.lo, c.hi);
        std::vector<int32_t> d2(size_t(c.w)), dx(d2), dy(d2);
        for (int y = 0; y < c.h; y++) {
            near.row(y, d2.data(), dx.data(), dy.data());
            for (int x = 0; x < c.w; x++) {
                SCOPED_TRACE(::testing::Message() << x << "," << y);
                long best = -1;
                for (int yy = 0; yy < c.h; yy++)
                    for (int xx = 0; xx < c.w; xx++) {
                        const int a = alpha[size_t(yy) * c.w + xx];
                        if (a < c.lo || a > c.hi)
                            continue;
                        const long d = long(xx - x) * (xx - x) +
                                       long(yy - y) * (yy - y);
                        if (best < 0 || d < best)
                            best = d;
                    }
                if (best < 0 || best > long(c.radius) * c.radius)
                    best = IMG_AlphaDistance::NONE;
                ASSERT_EQ(d2[size_t(x)], best);
                if (best >= 0) {
                    // The offsets lead to a qualifying pixel that near.
                    const int ex = x + dx[size_t(x)], ey = y + dy[size_t(x)];
                    ASSERT_TRUE(ex >= 0 && ex < c.w && ey >= 0 && ey < c.h);
                    const int a = alpha[size_t(ey) * c.w + ex];
                    EXPECT_TRUE(a >= c.lo && a <= c.hi);
                    EXPECT_EQ(long(dx[size_t(x)]) * dx[size_t(x)] +
                                  long(dy[size_t(x)]) * dy[size_t(x)],
                              best);
                }
                // The span search finds a pixel at the same distance.
                int ex = 0, ey = 0;
                const int found = spans.findNearest(x, y, float(c.radius),
                                                    &ex, &ey, nullptr, -1.0f);
                EXPECT_EQ(found != 0, best >= 0);
                if (found && best >= 0) {
                    EXPECT_EQ(long(ex - x) * (ex - x) + long(ey - y) * (ey - y),
                              best);
                }
            }
        }
    }
}

TEST(IMG_AlphaDistanceTest, OfTwoEquallyNearPixelsInAColumnTheOneAboveIsGiven)
{
    IMG_Raster r(3, 7, 0);
    for (int i = 0; i < 21; i++)
        r.getRaster()[i] = UT_RGBA{0, 0, 0, 0};
    r.getRaster()[1 * 3 + 1].a = 255; // (1, 1)
    r.getRaster()[5 * 3 + 1].a = 255; // (1, 5)
    IMG_AlphaDistance near;
    ASSERT_TRUE(near.init(&r, 255, 255, 4));
    std::vector<int32_t> d2(3), dx(3), dy(3);
    near.row(3, d2.data(), dx.data(), dy.data());
    EXPECT_EQ(d2[1], 4);
    EXPECT_EQ(dx[1], 0);
    EXPECT_EQ(dy[1], 2);
    EXPECT_EQ(d2[0], 5);
    EXPECT_EQ(dx[0], 1);
    EXPECT_EQ(dy[0], 2);
}

TEST(IMG_AlphaDistanceTest, APreparedSpanSearchAnswersAsThePlainSearch)
{
    // The distance map only starts the search at the nearest distance: the
    // pixel found, its distance and the misses are the plain search's, for
    // points inside and outside the raster and radii below and above the
    // prepared one.
    struct Case {
        int w, h, prepared, lo, hi;
        double density;
    } cases[] = {{30, 20, 6, 255, 255, 0.03}, {17, 33, 3, 100, 255, 0.2},
                 {12, 12, 20, 255, 255, 0.005}, {1, 15, 2, 255, 255, 0.2},
                 {25, 1, 5, 0, 0, 0.5}};
    std::mt19937 rng(11);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " prepared "
                                          << c.prepared);
        IMG_Raster r(short(c.w), short(c.h), 0);
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 0; i < c.w * c.h; i++)
            r.getRaster()[i] = UT_RGBA{0, 0, 0, (unsigned char)(u(rng) < c.density ? 255 : 0)};
        IMG_AlphaSpans plain(&r, c.lo, c.hi), fast(&r, c.lo, c.hi);
        ASSERT_TRUE(fast.prepareSearch(c.prepared));
        for (float radius : {float(c.prepared), float(c.prepared) - 0.5f, 1.0f,
                             float(c.prepared) + 3.0f})
            for (int y = -2; y < c.h + 2; y++)
                for (int x = -2; x < c.w + 2; x++) {
                    SCOPED_TRACE(::testing::Message() << x << "," << y << " radius "
                                                      << radius);
                    int px = -9, py = -9, fx = -9, fy = -9;
                    float pd = -9, fd = -9;
                    const int pf = plain.findNearest(x, y, radius, &px, &py, &pd, -1.0f);
                    const int ff = fast.findNearest(x, y, radius, &fx, &fy, &fd, -1.0f);
                    ASSERT_EQ(ff, pf);
                    EXPECT_EQ(fx, px);
                    EXPECT_EQ(fy, py);
                    EXPECT_EQ(fd, pd);
                }
    }
    IMG_Raster empty;
    IMG_AlphaSpans none(&empty, 0, 255);
    EXPECT_FALSE(none.prepareSearch(4));
    EXPECT_EQ(none.findNearest(0, 0, 4.0f, nullptr, nullptr, nullptr, -1.0f), 0);
}

// The plain span search against its steps, transcribed over the
// pixels themselves (a row's nearest qualifying pixel found by looking at
// every pixel of it, no runs): nothing when maxDist <= 0; R =
// trunc(maxDist + 2); the best starts at maxDist; rows y, y - 1, y + 1, ...
// while the row offset does not exceed the best; column or row offsets of
// R or more are past the R x R table and skipped; a distance not above the
// best and above minDist becomes the best. The answer and its distance
// must agree, and the pixel given must qualify and lie at that distance.
TEST(IMG_AlphaDistanceTest, TheSpanSearchFollowsItsSteps)
{
    const int W = 23, H = 17, lo = 100, hi = 200;
    std::mt19937 rng(5);
    IMG_Raster r(short(W), short(H), 0);
    std::uniform_int_distribution<int> alpha(0, 255);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < W * H; i++)
        r.getRaster()[i] = UT_RGBA{0, 0, 0, (unsigned char)(u(rng) < 0.06 ? alpha(rng) : 0)};
    auto qualifies = [&](int x, int y) {
        if (x < 0 || x >= W || y < 0 || y >= H)
            return false;
        const int a = r.getRaster()[size_t(y) * W + x].a;
        return a >= lo && a <= hi;
    };
    auto steps = [&](int x, int y, float maxDist, float minDist, float *dist) {
        if (maxDist <= 0.0f)
            return 0;
        const int R = int(maxDist + 2.0f);
        float best = maxDist;
        int found = 0;
        for (int off = 0; float(off) <= best; off++)
            for (int side = 0; side < (off ? 2 : 1); side++) {
                const int row = side ? y + off : y - off;
                int ax = -1;
                for (int px = 0; px < W; px++)
                    if (qualifies(px, row) && (ax < 0 || std::abs(px - x) < ax))
                        ax = std::abs(px - x);
                if (ax < 0 || ax >= R || off >= R)
                    continue;
                const float d = std::sqrt(float(ax * ax + off * off));
                if (d <= best && d > minDist) {
                    best = d;
                    found = 1;
                }
            }
        *dist = best;
        return found;
    };
    IMG_AlphaSpans spans(&r, lo, hi);
    int checked = 0;
    for (float maxDist : {-1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 4.0f, 7.3f, 30.0f})
        for (float minDist : {-1.0f, 0.0f, 1.0f, 2.2f})
            for (int y = -3; y < H + 3; y++)
                for (int x = -3; x < W + 3; x++) {
                    SCOPED_TRACE(::testing::Message() << x << "," << y << " max " << maxDist
                                                      << " min " << minDist);
                    float want = 0, got = -1;
                    int gx = -99, gy = -99;
                    const int wf = steps(x, y, maxDist, minDist, &want);
                    const int gf = spans.findNearest(x, y, maxDist, &gx, &gy, &got, minDist);
                    ASSERT_EQ(gf, wf);
                    if (!wf)
                        continue;
                    checked++;
                    EXPECT_EQ(got, want);
                    EXPECT_TRUE(qualifies(gx, gy));
                    EXPECT_EQ(std::sqrt(float((gx - x) * (gx - x) + (gy - y) * (gy - y))), got);
                }
    EXPECT_GT(checked, 1000);
}

TEST(IMG_AlphaDistanceTest, ARasterWithoutPixelsHasNoRows)
{
    IMG_Raster empty;
    IMG_AlphaDistance near;
    EXPECT_FALSE(near.init(&empty, 0, 255, 4));
    EXPECT_FALSE(near.init(nullptr, 0, 255, 4));
}

} // namespace imgalphadistancetest
