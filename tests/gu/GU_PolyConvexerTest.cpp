// Convex splitting through the detail: the projection, the source keeping
// one piece with its groups, new pieces joining them, and the pieces
// checked with shapely (convex, areas summing to the outline's).
#include "geo/GB_Pool.h"
#include "gu/GU_PolyConvexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

GEO_PrimPoly *
pcPolygon(GU_Detail &d, const std::vector<UT_Vector3> &ps, bool open = false)
{
    auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (const UT_Vector3 &q : ps) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(q.x(), q.y(), q.z(), 1));
        p->appendVertex(pt);
    }
    if (!open)
        p->close();
    return p;
}

TEST(GU_PolyConvexerTest, ProjectionFollowsTheNormal)
{
    struct Case {
        const char *what;
        std::vector<UT_Vector3> pts;
        int u, v;
    } cases[] = {
        {"x-z plane", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, 0, 2},
        {"y-z plane", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, 2, 1},
        {"x-y plane", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 1},
        {"tie of x and y goes to x", {{0, 0, 0}, {1, -1, 0}, {1, -1, 1}, {0, 0, 1}}, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *p = pcPolygon(d, c.pts);
        GU_PolyConvexer conv;
        conv.setPolygon(&d, p);
        conv.setupProjection();
        EXPECT_EQ(conv.axisU(), c.u);
        EXPECT_EQ(conv.axisV(), c.v);
    }
}

TEST(GU_PolyConvexerTest, SourceKeepsOnePieceAndNewPiecesJoinItsGroups)
{
    // A concave outline in the x-z plane (a comb with two notches).
    const std::vector<UT_Vector3> outline = {{0, 0, 0}, {0, 0, 3}, {1, 0, 3}, {1, 0, 1},
                                             {2, 0, 1}, {2, 0, 3}, {3, 0, 3}, {3, 0, 1},
                                             {4, 0, 1}, {4, 0, 3}, {5, 0, 3}, {5, 0, 0}};
    kvtest::ScratchDir dir;
    for (int maxSides : {3, 4, 6, 100}) {
        SCOPED_TRACE("maxSides " + std::to_string(maxSides));
        GU_Detail d;
        GEO_PrimPoly *src = pcPolygon(d, outline);
        GEO_PrimPoly *other = pcPolygon(d, {{9, 0, 0}, {10, 0, 0}, {9, 1, 0}});
        float one = 1;
        int primAttr = d.addAttribute("tag", 4, GB_ATTRIB_FLOAT, &one, GEO_PRIMITIVE_DICT);
        int vtxAttr = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, &one, GEO_VERTEX_DICT);
        ASSERT_GE(primAttr, 0);
        ASSERT_GE(vtxAttr, 0);
        *src->getData().floatAt(primAttr) = 7;
        for (int i = 0; i < src->getVertexCount(); i++)
            *src->getVertex(unsigned(i)).getData().floatAt(vtxAttr) = float(i);
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("mine");
        GB_PrimitiveGroup *h = d.primitiveGroups().newGroup("others");
        g->add(src);
        h->add(other);
        const GEO_Vertex *firstVertices[12];
        for (int i = 0; i < 12; i++)
            firstVertices[i] = &src->getVertex(unsigned(i));

        d.convex(maxSides, nullptr, UTgetInterrupt());

        ASSERT_EQ(d.primitive(0), src); // the source stays, first
        ASSERT_EQ(d.primitive(1), other);
        ASSERT_GT(d.numPrimitives(), 3u);
        EXPECT_EQ(d.numPoints(), 15u);
        std::ostringstream in;
        in << "poly";
        for (const UT_Vector3 &q : outline)
            in << " " << q.x() << " " << q.z();
        in << "\n";
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            if (i == 1)
                continue;
            const GEO_Primitive *p = d.primitive(i);
            SCOPED_TRACE("piece " + std::to_string(i));
            EXPECT_LE(p->getVertexCount(), maxSides);
            // Every piece is a closed polygon, the new ones as the source.
            ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
            EXPECT_TRUE(static_cast<const GEO_PrimPoly *>(p)->isClosed());
            EXPECT_TRUE(g->contains(p));
            EXPECT_FALSE(h->contains(p));
            EXPECT_EQ(*p->getData().floatAt(primAttr), 7);
            in << "piece";
            for (int k = 0; k < p->getVertexCount(); k++) {
                const GEO_Vertex &v = p->getVertex(unsigned(k));
                in << " " << v.getPos().x() << " " << v.getPos().z();
                // Every vertex carries the value of the source vertex on
                // the same point (its number along the outline).
                int n = v.getPt()->getNum();
                EXPECT_EQ(*v.getData().floatAt(vtxAttr), float(n));
                if (i == 0) { // the source keeps its own vertex records
                    EXPECT_EQ(&v, firstVertices[n]);
                }
            }
            in << "\n";
        }
        EXPECT_EQ(other->getVertexCount(), 3);
        EXPECT_FALSE(g->contains(other));
        ASSERT_TRUE(kvtest::writeFile(dir.file("pieces.txt"), in.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/convex_ref.py' '" +
                                         dir.file("pieces.txt") + "'",
                                     &out),
                  0);
        std::istringstream rs(out);
        std::string word;
        double polyArea = 0, sum = 0, unionArea = 0;
        while (rs >> word) {
            if (word == "polygon") {
                rs >> polyArea;
            } else if (word == "piece") {
                double a;
                int convex;
                rs >> a >> convex;
                EXPECT_EQ(convex, 1);
                EXPECT_GT(a, 1e-9);
                sum += a;
            } else if (word == "union") {
                rs >> unionArea;
            }
        }
        EXPECT_DOUBLE_EQ(polyArea, 11.0);
        EXPECT_NEAR(sum, polyArea, 1e-6);
        EXPECT_NEAR(unionArea, polyArea, 1e-6); // no overlaps
    }
}

TEST(GU_PolyConvexerTest, TrianglesOpenAndConvexPolygonsPassUnchanged)
{
    GU_Detail d;
    GEO_PrimPoly *tri = pcPolygon(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *open = pcPolygon(d, {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}}, true);
    GEO_PrimPoly *square = pcPolygon(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    GEO_PrimPoly *notch = pcPolygon(d, {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}});
    EXPECT_EQ(GUconvexPolygon(&d, tri, 3, nullptr), 0);
    EXPECT_EQ(GUconvexPolygon(&d, open, 3, nullptr), 0);
    // A convex square comes back as its one piece: the source itself.
    EXPECT_EQ(GUconvexPolygon(&d, square, 4, nullptr), 1);
    EXPECT_EQ(d.numPrimitives(), 4u);
    EXPECT_EQ(tri->getVertexCount(), 3);
    EXPECT_EQ(open->getVertexCount(), 5);
    EXPECT_EQ(square->getVertexCount(), 4);

    EXPECT_EQ(GUisConvexPolygon(tri), 0);
    EXPECT_EQ(GUisConvexPolygon(open), 0);
    EXPECT_EQ(GUisConvexPolygon(square), 1);
    EXPECT_EQ(GUisConvexPolygon(notch), 0);
    EXPECT_EQ(GUhasConvexPolygon(&d, nullptr), 1);
    GB_PrimitiveGroup *only = d.primitiveGroups().newGroup("only");
    only->add(notch);
    only->add(tri);
    EXPECT_EQ(GUhasConvexPolygon(&d, only), 0);
}

// A closed star of n arms (2n vertices, concave) in the x-y plane.
GEO_PrimPoly *pcStar(GU_Detail &d, int arms)
{
    std::vector<UT_Vector3> ps;
    for (int i = 0; i < 2 * arms; i++) {
        const double a = M_PI * i / arms, r = (i % 2) ? 0.4 : 1.0;
        ps.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f);
    }
    return pcPolygon(d, ps);
}

struct PcLimitGuard {
    ~PcLimitGuard()
    {
        UT_MemoryBudget::setLimit(0);
        UTgetErrorManager()->clearErrors();
    }
};

// What a split asks of the memory budget covers what its arrays grow to,
// about 160 bytes a vertex, and is counted while they grow; short
// outlines keep their arrays for the next split.
TEST(GU_PolyConvexerTest, SplitArraysStayWithinWhatWasAsked)
{
    struct Case {
        int arms, maxSides;
    } cases[] = {{3, 3}, {7, 3}, {40, 3}, {40, 100}, {40, 1 << 30}, {2000, 3}, {2000, 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.arms << " arms, maxSides " << c.maxSides);
        const int n = 2 * c.arms;
        GU_PolyConvexer splitter;
        GU_Detail d;
        GEO_PrimPoly *star = pcStar(d, c.arms);
        const int64_t before = UT_MemoryBudget::getHeld();
        UT_MemoryBudget::resetPeakHeld();
        EXPECT_GT(GUconvexPolygon(&d, star, c.maxSides, nullptr, &splitter), 1);
        const size_t grown = splitter.bytes();
        EXPECT_GT(grown, 0u); // kept
        EXPECT_LE(grown, GU_PolyConvexer::splitBytes(n));
        EXPECT_LE(GU_PolyConvexer::splitBytes(n), size_t(165) * size_t(n) + 6000);
        EXPECT_GE(UT_MemoryBudget::getPeakHeld() - before, int64_t(grown));
    }
}

// A long concave outline (24,000 vertices, arrays of about 3.9 MB) under a
// small memory limit: the split is refused with the budget's text before
// anything grows, and the polygon stays whole. Under a larger one it is
// split, the arrays counted while they serve and given back after.
TEST(GU_PolyConvexerTest, LongOutlineAsksTheMemoryBudgetForItsSplit)
{
    PcLimitGuard guard;
    const int arms = 12000, n = 2 * arms;
    const size_t need = GU_PolyConvexer::splitBytes(n);
    ASSERT_GT(need, GU_PolyConvexer::theKeptBytes);
    GU_PolyConvexer splitter;
    // The element pool keeps slabs its thread has cached, charged to the
    // budget: both ends of the count are taken with the cache given back,
    // so that what earlier tests left there does not count.
    GBpoolTrim();
    const int64_t start = UT_MemoryBudget::getHeld();
    {
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        pcStar(d, arms);
        pcStar(d, arms);
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + int64_t(need / 2));
        d.convex(100, nullptr, UTgetInterrupt(), splitter);
        ASSERT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), n);
        EXPECT_EQ(d.primitive(1)->getVertexCount(), n);
        EXPECT_EQ(splitter.bytes(), 0u);
        // One error for the walk, which the refusal ends.
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1);
        EXPECT_NE(gutest::threadErrorTexts().find("Convex pieces of a polygon of 24000 vertices: "
                                                  "Not enough memory budget: "),
                  std::string::npos)
            << gutest::threadErrorTexts();
    }
    {
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GEO_PrimPoly *star = pcStar(d, arms);
        const int64_t before = UT_MemoryBudget::getHeld();
        UT_MemoryBudget::setLimit(before + (int64_t(64) << 20));
        UT_MemoryBudget::resetPeakHeld();
        EXPECT_GT(GUconvexPolygon(&d, star, 100, UTgetInterrupt(), &splitter), 1);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << gutest::threadErrorTexts();
        EXPECT_EQ(splitter.bytes(), 0u);
        EXPECT_GE(UT_MemoryBudget::getPeakHeld() - before, int64_t(need));
    }
    GBpoolTrim();
    EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
}


// The convexer drops a degenerate triangle (one on a repeated corner
// point, or on a spike that folds back on itself); when that is the last
// piece, the one that would have reused the source, no piece takes the
// source over. The source is then deleted: the pieces already cover its
// outline, and kept whole it would lie over them twice. Areas worked by
// hand: the unit square.
TEST(GU_PolyConvexerTest, SourceGoesWhenItsPieceIsDroppedAsDegenerate)
{
    struct Case {
        const char *what;
        std::vector<UT_Vector3> pts;
    } cases[] = {
        {"repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"spike of no area", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 1, 0}, {0, 1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *src = pcPolygon(d, c.pts);
        GU_PolyConvexer conv;
        const int pieces = GUconvexPolygon(&d, src, 3, nullptr, &conv);
        ASSERT_GT(pieces, 0);
        EXPECT_FALSE(conv.sourceReused());
        ASSERT_EQ(d.numPrimitives(), unsigned(pieces));
        double area = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            EXPECT_NE(p, src);
            EXPECT_EQ(p->getVertexCount(), 3);
            for (int k = 0; k < p->getVertexCount(); k++) {
                const UT_Vector4 &a = p->getVertex(unsigned(k)).getPos();
                const UT_Vector4 &b =
                    p->getVertex(unsigned((k + 1) % p->getVertexCount())).getPos();
                area += 0.5 * (double(a.x()) * b.y() - double(b.x()) * a.y());
            }
        }
        EXPECT_NEAR(std::fabs(area), 1.0, 1e-9);
        EXPECT_EQ(d.numPoints(), c.pts.size());
    }
}

} // namespace
