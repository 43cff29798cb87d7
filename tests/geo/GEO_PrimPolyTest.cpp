#include "GeoTestDetail.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> order(const GEO_Face *f)
{
    std::vector<int> out;
    for (int k = 0; k < f->getVertexCount(); k++)
        out.push_back(f->getVertex(unsigned(k)).getPt()->getNum());
    return out;
}

TEST(GEO_PrimPolyTest, UnwrapAddsAClosingVertex)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    d.addPoint(1, 0, 0);
    d.addPoint(0, 1, 0);
    GEO_PrimPoly *a = d.addPoly({0, 1, 2});
    EXPECT_EQ(a->unwrap(0), 0);
    EXPECT_FALSE(a->isClosed());
    EXPECT_EQ(order(a), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(a->unwrap(0), -1);
    GEO_PrimPoly *b = d.addPoly({0, 1, 2});
    EXPECT_EQ(b->unwrap(1), 0);
    EXPECT_EQ(order(b), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(d.point(3)->getPos(), d.point(0)->getPos());
}

TEST(GEO_PrimPolyTest, RefineToCountSplitsTheLongestEdges)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    d.addPoint(4, 0, 0);
    d.addPoint(5, 0, 0);
    GEO_PrimPoly *p = d.addPoly({0, 1, 2}, false);
    EXPECT_EQ(p->refineToCount(3, 0, -1), 0);
    EXPECT_EQ(p->refineToCount(2, 0, -1), -1);
    EXPECT_EQ(p->refineToCount(4, 0, -1), 0);
    EXPECT_EQ(p->getVertex(1).getPos().x(), 2.0f);
    EXPECT_EQ(p->refineToCount(-2, 0, -1), 0);
    EXPECT_EQ(p->getVertexCount(), 6);

    TestDetail s;
    for (auto xy : {std::pair<float, float>{0, 0}, {2, 0}, {2, 2}, {0, 2}})
        s.addPoint(xy.first, xy.second, 0);
    GEO_PrimPoly *sq = s.addPoly({0, 1, 2, 3});
    EXPECT_EQ(sq->refineToCount(8, 0, -1), 0);
    std::vector<float> xs;
    for (int k = 0; k < 8; k++)
        xs.push_back(sq->getVertex(unsigned(k)).getPos().x() +
                     10 * sq->getVertex(unsigned(k)).getPos().y());
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 12, 22, 21, 20, 10}));
}

TEST(GEO_PrimPolyTest, InteriorEvaluation)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    d.addPoint(1, 0, 0);
    d.addPoint(0, 1, 0);
    d.addPoint(1, 1, 0);
    GEO_PrimPoly *t = d.addPoly({0, 1, 2});
    UT_Vector4 p;
    t->evaluateInteriorPoint(p, 0.75f, 0.75f);
    // Folded back to (0.25, 0.25) with w0 = 0.5.
    EXPECT_FLOAT_EQ(p.x(), 0.25f);
    EXPECT_FLOAT_EQ(p.y(), 0.25f);
    GEO_PrimPoly *q = d.addPoly({0, 2, 3, 1});
    q->evaluateInteriorPoint(p, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(p.x(), 0.5f);
    EXPECT_FLOAT_EQ(p.y(), 0.5f);
    q->evaluateInteriorPoint(p, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x(), 1.0f);
    EXPECT_FLOAT_EQ(p.y(), 0.0f);
}

TEST(GEO_PrimPolyTest, TranslateAt)
{
    TestDetail d;
    for (int i = 0; i < 4; i++)
        d.addPoint(float(i), 0, 0);
    GEO_PrimPoly *p = d.addPoly({0, 1, 2, 3}, false);
    UT_Vector3 up(0, 1, 0);
    EXPECT_EQ(p->translateAt(2.0f, up, nullptr, 1.0f), 2);
    EXPECT_EQ(d.point(2)->getPos().y(), 1.0f);
    EXPECT_EQ(d.point(3)->getPos().y(), 0.0f);
    EXPECT_EQ(p->translateAt(2.5f, up, nullptr, 0.0f), 2);
    EXPECT_EQ(d.point(2)->getPos().y(), 2.0f);
    EXPECT_EQ(d.point(3)->getPos().y(), 1.0f);
}

TEST(GEO_PrimPolyTest, Attach)
{
    TestDetail d;
    for (int i = 0; i < 4; i++)
        d.addPoint(float(i), 0, 0);
    GEO_PrimPoly *a = d.addPoly({0, 1}, false);
    GEO_PrimPoly *b = d.addPoly({2, 3}, false);
    GEO_PrimPoly *closed = d.addPoly({0, 1, 2});
    EXPECT_EQ(a->attach(closed, 0, 0.5f, 0, nullptr), -1);
    EXPECT_EQ(a->getVertexCount(), 2);
    EXPECT_EQ(a->attach(b, 0, 0.5f, 0, nullptr), 0);
    EXPECT_EQ(a->getVertexCount(), 4);
    EXPECT_EQ(a->getVertex(3).getPos().x(), 3.0f);
    EXPECT_EQ(b->getVertexCount(), 2);
    EXPECT_EQ(a->attach(a, 0, 0.5f, 0, nullptr), 0);
    EXPECT_TRUE(a->isClosed());
    // A blended join meets halfway between the ends.
    GEO_PrimPoly *c = d.addPoly({0, 1}, false);
    GEO_PrimPoly *e = d.addPoly({2, 3}, false);
    unsigned prims = d.numPrimitives();
    EXPECT_EQ(c->attach(e, 1, 0.5f, 1.0f, nullptr), 0);
    EXPECT_EQ(d.numPrimitives(), prims);
    EXPECT_EQ(c->getVertexCount(), 3);
    EXPECT_FLOAT_EQ(c->getVertex(1).getPos().x(), 1.5f);
    EXPECT_EQ(c->getVertex(2).getPos().x(), 3.0f);
}

TEST(GEO_PrimPolyTest, LongestEdgeAndVertexPositions)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    d.addPoint(3, 0, 0);
    d.addPoint(3, 3, 0);
    GEO_PrimPoly *p = d.addPoly({0, 1, 2});
    float l2;
    EXPECT_EQ(p->findLongestEdge(l2, 0, 3), 2);
    EXPECT_FLOAT_EQ(l2, 18.0f);
    EXPECT_EQ(p->findLongestEdge(l2, 1, 1), -1);
    EXPECT_EQ(l2, -1.0f);
    UT_Vector4 v;
    EXPECT_EQ(p->getVertexPosition(-1, v), -1);
    EXPECT_EQ(p->getVertexPosition(1, v), 0);
    EXPECT_EQ(v.x(), 3.0f);
}

} // namespace

namespace {

std::vector<std::pair<float, float>> xy(const GEO_Face *f)
{
    std::vector<std::pair<float, float>> out;
    for (int k = 0; k < f->getVertexCount(); k++)
        out.push_back({f->getVertex(unsigned(k)).getPos().x(),
                       f->getVertex(unsigned(k)).getPos().y()});
    return out;
}

} // namespace

// Blended joins with a cut inside the ends, positions worked by hand:
// this polygon gets a vertex at (A - 1) - cut, the other (or a copy of it)
// one at cut, and the meeting ends blend by bias.
TEST(GEO_PrimPolyTest, BlendedAttachCutsBothEnds)
{
    typedef std::vector<std::pair<float, float>> Path;
    {
        TestDetail d;
        for (auto p : Path{{0, 0}, {2, 0}, {4, 0}, {6, 0}})
            d.addPoint(p.first, p.second, 0);
        GEO_PrimPoly *a = d.addPoly({0, 1}, false);
        GEO_PrimPoly *b = d.addPoly({2, 3}, false);
        const unsigned prims = d.numPrimitives();
        EXPECT_EQ(a->attach(b, 1, 0.5f, 0.5f, nullptr), 0);
        EXPECT_EQ(xy(a), (Path{{0, 0}, {1, 0}, {3, 0}, {5, 0}, {6, 0}}));
        EXPECT_EQ(xy(b), (Path{{4, 0}, {6, 0}}));
        EXPECT_EQ(d.numPrimitives(), prims);
        // The other's copy and its points are gone; the join's own stay.
        EXPECT_EQ(d.numPoints(), 7u);
    }
    {
        TestDetail d;
        for (auto p : Path{{0, 0}, {4, 0}, {4, 4}, {0, 4}})
            d.addPoint(p.first, p.second, 0);
        GEO_PrimPoly *a = d.addPoly({0, 1, 2, 3}, false);
        GB_PointGroup *left = d.pointGroups().newGroup("left");
        EXPECT_EQ(a->attach(a, 1, 0.5f, 0.5f, left), 0);
        EXPECT_TRUE(a->isClosed());
        EXPECT_EQ(xy(a), (Path{{2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 2}}));
        EXPECT_TRUE(left->contains(d.point(0)));
        EXPECT_EQ(d.pointGroups().entries(*left), 1);
    }
}
