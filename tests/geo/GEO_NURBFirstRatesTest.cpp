// Evaluating a NURB surface from carried span hints gives exactly the
// numbers of the plain evaluation, whatever order the points come in.
#include "GeoTestDetail.h"

#include "geo/GEO_PrimNURBMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Rows run along V and columns along U, so uOrder pairs with cols and vOrder with rows when the
// knots are made.
struct RatesCase {
    const char *name;
    int uOrder, vOrder;
    int rows, cols;
    int rational;
    int wrapU;
    int sorted;  // points in scan order, else shuffled
};

// Appends one NURB surface to the detail: a grid of points at (col, row) with a wavy height, then
// a basis for each direction.
GEO_PrimNURBMesh *surface(TestDetail &d, const RatesCase &c)
{
    auto *m = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    m->setSize(c.rows, c.cols);
    for (int r = 0; r < c.rows; r++)
        for (int col = 0; col < c.cols; col++) {
            GEO_Point *p = d.appendPoint();
            // Rational weights cycle through 0.5, 0.7, 0.9 and 1.1, so they stay positive and
            // differ between neighbours; otherwise each weight is 1.
            const float w = c.rational ? 0.5f + 0.2f * float((r + 2 * col) % 4) : 1.0f;
            p->setPos(UT_Vector4(float(col), float(r), 0.4f * std::sin(float(r * col)), w));
            (*m)(unsigned(r), unsigned(col)).setPt(p);
        }
    // Uneven clamped knots; periodic ones when wrapped.
    auto knots = [](int count, int order, int periodic) {
        std::vector<float> k;
        if (periodic) {
            // The 0.25 shift is smaller than the unit step, so the knots still increase: 0, 1.25,
            // 2, 3, 4.25 and so on.
            for (int i = 0; i < count + 2 * order - 1; i++)
                k.push_back(float(i) + (i % 3 == 1 ? 0.25f : 0.0f));
            return k;
        }
        k.assign(size_t(order), 0.0f);
        float x = 0;
        // Gives count - order interior knots, count + order in all. For 8 columns of order 4 they
        // are 0.8, 1.9, 2.4 and 3.2 between four 0s and four 4s.
        for (int i = 1; i < count - order + 1; i++)
            k.push_back(x += 0.5f + 0.3f * float(i % 3));
        k.insert(k.end(), size_t(order), x + 0.8f);
        return k;
    };
    if (c.wrapU)
        m->GEO_Hull::wrapU();
    const std::vector<float> uk = knots(c.cols, c.uOrder, c.wrapU);
    const std::vector<float> vk = knots(c.rows, c.vOrder, 0);
    m->setUBasis(new GB_NURBBasis(uk.data(), int(uk.size()), c.uOrder, short(!c.wrapU)));
    m->setVBasis(new GB_NURBBasis(vk.data(), int(vk.size()), c.vOrder, 1));
    m->checkRational(1);
    return m;
}

TEST(GEO_NURBFirstRates, HintedEqualsPlain)
{
    const std::vector<RatesCase> cases = {
        {"bicubic in order", 4, 4, 9, 8, 0, 0, 1},
        {"bicubic shuffled", 4, 4, 9, 8, 0, 0, 0},
        {"rational, orders 3 and 5", 3, 5, 7, 10, 1, 0, 0},
        {"wrapped in U", 4, 4, 6, 7, 1, 1, 1},
        {"order 2", 2, 2, 4, 5, 0, 0, 0},
    };
    for (const RatesCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        GEO_PrimNURBMesh *m = surface(d, c);
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        // Points on a grid that includes both ends and every knot.
        std::vector<std::pair<float, float>> uv;
        for (int j = 0; j <= 23; j++)
            for (int i = 0; i <= 29; i++)
                uv.emplace_back(u0 + (u1 - u0) * float(i) / 29, v0 + (v1 - v0) * float(j) / 23);
        // In the wrapped case this list also holds knots outside the domain; there too the two
        // evaluations only have to agree.
        for (float k : m->getUBasis()->knots())
            uv.emplace_back(k, v0 + 0.3f * (v1 - v0));
        // The fixed seed repeats the same order on each run. The two outside points are added
        // afterwards, so they come last in either order.
        if (!c.sorted)
            std::shuffle(uv.begin(), uv.end(), std::mt19937(7));
        // Outside the domain both fail.
        uv.emplace_back(u0 - 1, v0);
        uv.emplace_back(u0, v1 + 1);
        // Declared outside the loop so that the spans of one point become the hints for the next;
        // set anew for each point, they would test no carrying.
        int uSpan = -1, vSpan = -1;
        for (const auto &[u, v] : uv) {
            SCOPED_TRACE(::testing::Message() << "u " << u << " v " << v);
            UT_Vector4 p, su, sv, hp, hsu, hsv;
            const int plain = m->evaluateFirstRates(u, v, p, su, sv);
            ASSERT_EQ(m->evaluateFirstRatesHinted(u, v, hp, hsu, hsv, uSpan, vSpan), plain);
            // Compared exactly, with no tolerance, and also when both calls fail, so failed calls
            // must leave equal outputs too.
            for (int q = 0; q < 4; q++) {
                EXPECT_EQ(p[q], hp[q]);
                EXPECT_EQ(su[q], hsu[q]);
                EXPECT_EQ(sv[q], hsv[q]);
            }
        }
    }
}

} // namespace
