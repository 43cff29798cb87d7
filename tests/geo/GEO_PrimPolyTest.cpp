#include "GeoTestDetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GdTestDetail.h"
#include "geo/GD_PrimPoly.h"

namespace {

std::vector<int> order(const GEO_Face *f)
{
    std::vector<int> out;
    for (int k = 0; k < f->getVertexCount(); k++)
        out.push_back(f->getVertex(unsigned(k)).getPt()->getNum());
    return out;
}

// Points (0,0), (1,0), (0,1) and (1,1) in the plane z = 0.
void unitSquareCorners(TestDetail &d)
{
    d.addPoint(0, 0, 0);
    d.addPoint(1, 0, 0);
    d.addPoint(0, 1, 0);
    d.addPoint(1, 1, 0);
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
    unitSquareCorners(d);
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

namespace {

// A one-float point attribute "v" on points 0.., set to values.
int pointValues(TestDetail &d, const std::vector<float> &values)
{
    const float def = 0;
    d.addAttribute("v", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
    const int at = d.pointAttribs().getOffset("v", 4, GB_ATTRIB_FLOAT);
    for (size_t i = 0; i < values.size(); i++)
        d.point(unsigned(i))->getData().floatAt(at)[0] = values[i];
    return at;
}

} // namespace

// Weights worked by hand from the interpolation rules: a triangle takes
// w0 = 1 - u - v (folded back when negative), a quadrilateral the bilinear
// (1-u)(1-v), (1-u)v, uv, u(1-v) of corners 0..3; the carried values get
// the same weighted sum as the position.
TEST(GEO_PrimPolyTest, InteriorValuesTakeThePositionWeights)
{
    TestDetail d;
    unitSquareCorners(d);
    const int at = pointValues(d, {10, 20, 30, 40});
    GEO_PrimPoly *tri = d.addPoly({0, 1, 2});
    GEO_PrimPoly *quad = d.addPoly({0, 2, 3, 1});
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    d.pointAttribs().getFloatOffsets(list);
    GB_AttributeData vals;
    vals.reallocate(d.pointAttribs().getAllocSize());
    struct Case {
        const char *what;
        GEO_PrimPoly *poly;
        float u, v;
        float x, y, value;
    } cases[] = {
        {"triangle inside", tri, 0.2f, 0.3f, 0.2f, 0.3f, 0.5f * 10 + 0.2f * 20 + 0.3f * 30},
        {"triangle folded", tri, 0.75f, 0.75f, 0.25f, 0.25f, 0.5f * 10 + 0.25f * 20 + 0.25f * 30},
        // Corners 0, 2, 3, 1 carry 10, 30, 40, 20.
        {"quadrilateral", quad, 0.25f, 0.5f, 0.25f, 0.5f,
         0.375f * 10 + 0.375f * 30 + 0.125f * 40 + 0.125f * 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_Vector4 out;
        EXPECT_EQ(c.poly->evaluateInteriorPointWithAttributes(out, vals, list, c.u, c.v), 0);
        EXPECT_FLOAT_EQ(out.x(), c.x);
        EXPECT_FLOAT_EQ(out.y(), c.y);
        EXPECT_FLOAT_EQ(out.w(), 1.0f);
        EXPECT_FLOAT_EQ(vals.floatAt(at)[0], c.value);
    }
}

TEST(GEO_PrimPolyTest, RefinedPointsTakeTheMeanOfTheEdgeEnds)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    d.addPoint(4, 0, 0, 3);
    d.addPoint(5, 0, 0);
    const int at = pointValues(d, {2, 8, 100});
    GEO_PrimPoly *p = d.addPoly({0, 1, 2}, false);
    ASSERT_EQ(p->refineToCount(4, 0, -1), 0);
    ASSERT_EQ(p->getVertexCount(), 4);
    const GEO_Point *mid = p->getVertex(1).getPt();
    EXPECT_EQ(mid->getNum(), 3);
    // All four components of the position are the midpoint.
    EXPECT_EQ(mid->getPos(), UT_Vector4(2, 0, 0, 2));
    EXPECT_FLOAT_EQ(mid->getData().floatAt(at)[0], 5.0f);
}

// An open polygon's last vertex is its own neighbour (i = j), so a move at
// or past it would, by the two-ends rule, shift that one point twice: the
// point moves by delta once, as the caller asked.
TEST(GEO_PrimPolyTest, TranslateAtMovesASharedPointOnce)
{
    for (float r : {3.5f, 5.0f}) {
        SCOPED_TRACE(r);
        TestDetail d;
        for (int i = 0; i < 4; i++)
            d.addPoint(float(i), 0, 0);
        GEO_PrimPoly *p = d.addPoly({0, 1, 2, 3}, false);
        EXPECT_EQ(p->translateAt(r, UT_Vector3(0, 1, 0), nullptr, 0.0f), 3);
        EXPECT_EQ(d.point(3)->getPos(), UT_Vector4(3, 1, 0, 1));
        EXPECT_EQ(d.point(2)->getPos().y(), 0.0f);
    }
}

TEST(GEO_PrimPolyTest, DegenerateTrimAndNormalMoves)
{
    TestDetail d;
    d.addPoint(1, 2, 3);
    d.addPoint(4, 5, 6, 2);
    d.addPoint(7, 8, 1);
    EXPECT_EQ(d.addPoly({0, 1})->isDegenerate(), 1);
    EXPECT_EQ(d.addPoly({0}, false)->isDegenerate(), 1);
    GEO_PrimPoly *tri = d.addPoly({0, 1, 2});
    EXPECT_EQ(tri->isDegenerate(), 0);

    // The trim polygon keeps x, y and the weight of each point.
    GdTestDetail trim;
    auto *t = static_cast<GD_PrimPoly *>(tri->buildTrimCurve(&trim, 1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getVertexCount(), 3);
    EXPECT_TRUE(t->isClosed());
    EXPECT_EQ(t->getPoint(1)->pos(), UT_Vector3(4, 5, 2));
    EXPECT_EQ(t->getPoint(2)->pos(), UT_Vector3(7, 8, 1));
    GEO_PrimPoly *open = d.addPoly({0, 1}, false);
    auto *u = static_cast<GD_PrimPoly *>(open->buildTrimCurve(&trim, 0));
    ASSERT_NE(u, nullptr);
    EXPECT_FALSE(u->isClosed());
    EXPECT_EQ(trim.numPoints(), 5u);
    EXPECT_EQ(u->getPoint(0)->pos(), UT_Vector3(0, 0, 1));

    // Moving along the normal: a square in the xy plane moves the two ends
    // of edge 0 by distance along its unit normal.
    TestDetail s;
    for (auto xy : {std::pair<float, float>{0, 0}, {2, 0}, {2, 2}, {0, 2}})
        s.addPoint(xy.first, xy.second, 0);
    GEO_PrimPoly *sq = s.addPoly({0, 1, 2, 3});
    const UT_Vector3 n = sq->computeNormal();
    ASSERT_FLOAT_EQ(std::fabs(n.z()), 1.0f);
    EXPECT_EQ(sq->translateAlongNormal(0.5f, 3.0f, nullptr, 0.0f, 0.0f), 0);
    EXPECT_FLOAT_EQ(s.point(0)->getPos().z(), 3 * n.z());
    EXPECT_FLOAT_EQ(s.point(1)->getPos().z(), 3 * n.z());
    EXPECT_EQ(s.point(2)->getPos().z(), 0.0f);
}

namespace {

// A one-float vertex attribute "t" on the vertices of p, set to values in
// vertex order; its offset.
int vertexValues(TestDetail &d, GEO_PrimPoly *p, const std::vector<float> &values)
{
    const float def = 0;
    d.addAttribute("t", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    const int at = d.vertexAttribs().getOffset("t", 4, GB_ATTRIB_FLOAT);
    for (size_t k = 0; k < values.size(); k++)
        p->getVertex(unsigned(k)).getData().floatAt(at)[0] = values[k];
    return at;
}

std::vector<float> vertexFloats(const GEO_Face *f, int at)
{
    std::vector<float> out;
    for (int k = 0; k < f->getVertexCount(); k++)
        out.push_back(f->getVertex(unsigned(k)).getData().floatAt(at)[0]);
    return out;
}

} // namespace

// The vertices that unwrap and refinement add carry values of their own:
// the closing vertex those of vertex 0 (its new point, with unwrap (1),
// vertex 0's point values), a split vertex those of the vertex k before
// it, not a mean of the edge's two ends (only point values are averaged).
TEST(GEO_PrimPolyTest, AddedVerticesCopyTheirNeighboursVertexValues)
{
    for (int newPoint : {0, 1}) {
        SCOPED_TRACE(newPoint);
        TestDetail d;
        unitSquareCorners(d);
        const int pv = pointValues(d, {10, 20, 30, 40});
        GEO_PrimPoly *tri = d.addPoly({1, 2, 3});
        const int at = vertexValues(d, tri, {5, 6, 7});
        ASSERT_EQ(tri->unwrap(newPoint), 0);
        EXPECT_EQ(vertexFloats(tri, at), (std::vector<float>{5, 6, 7, 5}));
        const GEO_Point *closing = tri->getVertex(3).getPt();
        EXPECT_EQ(closing == d.point(1), newPoint == 0);
        EXPECT_EQ(closing->getPos(), UT_Vector4(1, 0, 0, 1));
        EXPECT_EQ(closing->getData().floatAt(pv)[0], 20.0f);
    }
    {
        // Open: the long first edge (0,0)-(4,0) splits after vertex 0.
        TestDetail d;
        d.addPoint(0, 0, 0);
        d.addPoint(4, 0, 0);
        d.addPoint(5, 0, 0);
        GEO_PrimPoly *p = d.addPoly({0, 1, 2}, false);
        const int at = vertexValues(d, p, {1, 2, 3});
        ASSERT_EQ(p->refineToCount(4, 0, -1), 0);
        EXPECT_EQ(vertexFloats(p, at), (std::vector<float>{1, 1, 2, 3}));
    }
    {
        // Closed: the closing edge (0,4)-(0,0) is the longest, so its new
        // vertex goes after the last and copies the last vertex's values.
        TestDetail d;
        for (auto xy : {std::pair<float, float>{0, 0}, {1, 0}, {1, 2}, {0, 4}})
            d.addPoint(xy.first, xy.second, 0);
        GEO_PrimPoly *p = d.addPoly({0, 1, 2, 3});
        const int at = vertexValues(d, p, {1, 2, 3, 4});
        ASSERT_EQ(p->refineToCount(5, 0, -1), 0);
        EXPECT_EQ(xy(p).back(), (std::pair<float, float>{0, 2}));
        EXPECT_EQ(vertexFloats(p, at), (std::vector<float>{1, 2, 3, 4, 4}));
    }
    {
        // A plain join appends copies of the other's vertices on new
        // points: positions, point and vertex values; the other stays.
        TestDetail d;
        unitSquareCorners(d);
        const int pv = pointValues(d, {10, 20, 30, 40});
        GEO_PrimPoly *a = d.addPoly({0, 1}, false);
        GEO_PrimPoly *b = d.addPoly({2, 3}, false);
        const int at = vertexValues(d, a, {1, 2});
        b->getVertex(0).getData().floatAt(at)[0] = 3;
        b->getVertex(1).getData().floatAt(at)[0] = 4;
        ASSERT_EQ(a->attach(b, 0, 0.5f, 0, nullptr), 0);
        EXPECT_EQ(vertexFloats(a, at), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(order(a), (std::vector<int>{0, 1, 4, 5}));
        EXPECT_EQ(d.point(5)->getPos(), UT_Vector4(1, 1, 0, 1));
        EXPECT_EQ(d.point(4)->getData().floatAt(pv)[0], 30.0f);
        EXPECT_EQ(d.point(5)->getData().floatAt(pv)[0], 40.0f);
        EXPECT_EQ(order(b), (std::vector<int>{2, 3}));
        EXPECT_EQ(vertexFloats(b, at), (std::vector<float>{3, 4}));
    }
}
