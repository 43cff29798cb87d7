// A splitter kept by its caller: the convex splits it serves give the
// pieces a splitter of their own gives, whatever it split before, and once
// its arrays have grown a split into a detail that keeps its elements
// allocates nothing.
#include "gu/GU_PolyConvexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvAllocCounter.h"

namespace {

// A closed star of n arms (2n vertices, concave) around (cx, 0, 0) in the
// x-y plane.
void pcaStar(GU_Detail &d, int n, float cx)
{
    auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (int i = 0; i < 2 * n; i++) {
        const double a = M_PI * i / n;
        const double r = (i % 2) ? 0.4 : 1.0;
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(float(cx + r * std::cos(a)), float(r * std::sin(a)), 0, 1));
        p->appendVertex(pt);
    }
    p->close();
}

// Stars of several sizes, a convex square among them.
void pcaShapes(GU_Detail &d, int arms)
{
    pcaStar(d, arms, 0);
    pcaStar(d, 3, 3);
    pcaStar(d, arms + 2, 6);
    auto *sq = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    const float corners[4][2] = {{9, 0}, {10, 0}, {10, 1}, {9, 1}};
    for (const auto &c : corners) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(c[0], c[1], 0, 1));
        sq->appendVertex(pt);
    }
    sq->close();
}

// Each primitive's point numbers, in order.
std::vector<std::vector<int>> pcaPieces(const GU_Detail &d)
{
    std::vector<std::vector<int>> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        std::vector<int> v;
        for (int k = 0; k < p->getVertexCount(); k++)
            v.push_back(int(p->getVertex(unsigned(k)).getPt()->getNum()));
        out.push_back(v);
    }
    return out;
}

TEST(GU_PolyConvexerAllocTest, KeptSplitterGivesTheSamePieces)
{
    // Grown first on larger polygons than the ones it splits next.
    GU_PolyConvexer kept;
    {
        GU_Detail big;
        pcaShapes(big, 40);
        big.convex(3, nullptr, nullptr, kept);
    }
    const int sides[] = {3, 4, 5, 100};
    for (int maxSides : sides) {
        SCOPED_TRACE("maxSides " + std::to_string(maxSides));
        GU_Detail fresh, warm;
        pcaShapes(fresh, 7);
        pcaShapes(warm, 7);
        fresh.convex(maxSides, nullptr, nullptr);
        warm.convex(maxSides, nullptr, nullptr, kept);
        EXPECT_GT(fresh.numPrimitives(), 4u);
        EXPECT_EQ(pcaPieces(warm), pcaPieces(fresh));
    }
}

TEST(GU_PolyConvexerAllocTest, WarmSplitsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    GU_Detail d;
    GU_PolyConvexer splitter;
    long counted = 0;
    // The first runs grow the splitter's arrays and let the elements the
    // detail keeps settle: the runs after are counted.
    for (int run = 0; run < 10; run++) {
        d.stashAll();
        pcaShapes(d, 12);
        if (run >= 5) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        d.convex(3, nullptr, nullptr, splitter);
        kvtest::allocationCounting = false;
        if (run >= 5)
            counted += kvtest::allocationCount;
        d.destroyStashed();
        ASSERT_GT(d.numPrimitives(), 4u);
    }
    EXPECT_EQ(counted, 0);
}

} // namespace
