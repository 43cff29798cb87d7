#include "GeoTestDetail.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "math/UT_Matrix4.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_IntArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class BezDetail : public TestDetail {
public:
    ~BezDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned type) override
    {
        if (type == GEOPRIMBEZCURVE)
            return new GEO_PrimBezierCurve(this);
        return TestDetail::newPrimitive(type);
    }
};

GEO_PrimBezierCurve *makeBez(BezDetail &d, std::vector<UT_Vector4> pts, std::vector<float> br,
                             int order, int closed = 0)
{
    auto *c = static_cast<GEO_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    for (const UT_Vector4 &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        c->appendVertex(pt);
    }
    if (closed)
        c->GEO_Face::close();
    c->setBasis(new GB_BezierBasis(br.data(), int(br.size()), order));
    c->updateRational(1);
    return c;
}

void expectPos(const UT_Vector4 &p, float x, float y, float z = 0)
{
    EXPECT_NEAR(p.x(), x, 1e-5);
    EXPECT_NEAR(p.y(), y, 1e-5);
    EXPECT_NEAR(p.z(), z, 1e-5);
}

// A curve position at a parameter.
struct Sample0 {
    float u, x, y;
};

std::vector<UT_Vector4> cubic()
{
    return {{0, 0, 0, 1}, {1, 3, 0, 1}, {3, 3, 0, 1}, {4, 0, 0, 1}};
}

// count points along x, one unit apart.
std::vector<UT_Vector4> along(int count)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < count; i++)
        pts.push_back(UT_Vector4(float(i), 0, 0, 1));
    return pts;
}

// Vertex edits keep the breakpoints in step: an open cubic takes a third
// breakpoint at 7 vertices and a fourth at 10, and gives it back when it
// falls to 7 again; a vertex that can go leaves the curve whole.
TEST(GEO_PrimBezierCurveTest, VertexEditsKeepTheBreakpointsInStep)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, along(7), {0, 1, 2}, 4);
    const int breaksAfterAppend[] = {3, 3, 4};
    for (int want : breaksAfterAppend) {
        const unsigned at = c->appendVertex(d.appendPoint());
        EXPECT_EQ(at, unsigned(c->getVertexCount() - 1));
        EXPECT_EQ(c->getBasis()->getLength(), want) << c->getVertexCount();
    }
    // The new breakpoint follows the last by the mean spacing.
    EXPECT_FLOAT_EQ(c->getBasis()->getKnot(3), 3.0f);
    EXPECT_FALSE(c->isDegenerate());
    const int breaksAfterDelete[] = {4, 4, 3};
    for (int want : breaksAfterDelete) {
        EXPECT_EQ(c->deleteVertex(unsigned(c->getVertexCount() - 1)), 0);
        EXPECT_EQ(c->getBasis()->getLength(), want) << c->getVertexCount();
    }
    EXPECT_FALSE(c->isDegenerate());
    EXPECT_EQ(c->deleteVertex(99u), -1);
    EXPECT_EQ(c->insertVertex(nullptr, 99u), unsigned(-1));

    // What deleting a point does: order 4 of 7 or 4 vertices cannot lose
    // one; order 2 of 3 can; a single vertex is the last.
    BezDetail u;
    GEO_PrimBezierCurve *seven = makeBez(u, along(7), {0, 1, 2}, 4);
    GEO_PrimBezierCurve *four = makeBez(u, along(4), {0, 1}, 4);
    GEO_PrimBezierCurve *line = makeBez(u, along(3), {0, 1, 2}, 2);
    GEO_PrimBezierCurve *one = makeBez(u, along(1), {0, 1}, 2);
    EXPECT_EQ(seven->testPointDeletion(seven->getVertex(3).getPt()), 2);
    EXPECT_EQ(four->testPointDeletion(four->getVertex(0).getPt()), 2);
    EXPECT_EQ(line->testPointDeletion(line->getVertex(1).getPt()), 1);
    EXPECT_EQ(one->testPointDeletion(one->getVertex(0).getPt()), 3);
    EXPECT_EQ(seven->testPointDeletion(four->getVertex(0).getPt()), 0);
}

// Unrolling a closed curve appends a vertex repeating vertex 0 (on its
// point, or a copy of it), so the open curve traces the same loop; a
// segment whose vertices share one point is removed with its vertices.
TEST(GEO_PrimBezierCurveTest, UnrollAndRepeatedPointSegments)
{
    for (int copy : {0, 1}) {
        SCOPED_TRACE(copy);
        BezDetail d;
        std::vector<UT_Vector4> pts = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1},
                                       {3, 0, 0, 1}, {2, -1, 0, 1}, {1, -1, 0, 1}};
        GEO_PrimBezierCurve *c = makeBez(d, pts, {0, 1, 2}, 4, 1);
        ASSERT_FALSE(c->isDegenerate());
        UT_Vector4 mid;
        ASSERT_EQ(c->evaluateAt(1.5f, mid), 0);
        unsigned points = d.numPoints();
        EXPECT_EQ(c->unwrap(copy), 0);
        EXPECT_FALSE(c->isClosed());
        ASSERT_EQ(c->getVertexCount(), 7);
        EXPECT_FALSE(c->isDegenerate());
        EXPECT_EQ(c->getVertex(6).getPt() == c->getVertex(0).getPt(), copy == 0);
        EXPECT_EQ(d.numPoints(), points + unsigned(copy));
        UT_Vector4 end, again;
        ASSERT_EQ(c->evaluateAt(2.0f, end), 0);
        expectPos(end, 0, 0);
        ASSERT_EQ(c->evaluateAt(1.5f, again), 0);
        expectPos(again, mid.x(), mid.y());
        EXPECT_EQ(c->unwrap(copy), -1);
    }

    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, along(7), {0, 1, 2}, 4);
    for (unsigned i = 4; i < 7; i++)
        c->getVertex(i).setPt(c->getVertex(3).getPt());
    EXPECT_EQ(c->removeRepeatedPoints(1), 3);
    EXPECT_EQ(c->getVertexCount(), 4);
    EXPECT_EQ(c->getBasis()->getLength(), 2);
    EXPECT_FALSE(c->isDegenerate());
}

// Breakpoints as control vertices: evaluation and ranges, reparameterising
// on the domain (the polygon steps 1 1 1 then 2 2 2: chord length puts the
// middle breakpoint at 3 / 9 of the domain, centripetal at
// 3 / (3 + 3 sqrt 2)), and moves of the breakpoints' vertices.
TEST(GEO_PrimBezierCurveTest, BreakpointsAreControlVertices)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1},
                                         {5, 0, 0, 1}, {7, 0, 0, 1}, {9, 0, 0, 1}},
                                     {0, 0.5f, 2}, 4);
    UT_Vector4 p;
    EXPECT_EQ(c->evaluateBreakpoint(-1, p), -1);
    ASSERT_EQ(c->evaluateBreakpoint(1, p), 0);
    expectPos(p, 3, 0);
    int first = -1, last = -1;
    EXPECT_EQ(c->getVertexBreakpointRange(4, first, last), -1);
    ASSERT_EQ(c->getVertexBreakpointRange(3, first, last), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);

    struct Case {
        int kind;
        float middle;
    } cases[] = {{0, 1.0f}, {1, 2.0f / 3.0f}, {2, 2.0f / (1.0f + std::sqrt(2.0f))}, {7, 0.5f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        c->getBasis()->setKnot(1, 0.5f);
        c->reparameterize(k.kind);
        EXPECT_FLOAT_EQ(c->getBasis()->getKnot(0), 0);
        EXPECT_NEAR(c->getBasis()->getKnot(1), k.middle, 1e-5);
        EXPECT_FLOAT_EQ(c->getBasis()->getKnot(2), 2);
    }
    // A closed curve walks the closing step too (into the total only): six
    // points one apart closed by a step of 5, breakpoints 0, 1, 2. Chord:
    // T = 10, b1 = 3 / 10, mapped onto [0, 2]: 0.6; centripetal:
    // T = 5 + sqrt(5), b1 = 2 x 3 / T (python, from the rule).
    struct Closed {
        int kind;
        float middle;
    } closedCases[] = {{1, 0.6f}, {2, 0.82917961f}};
    for (const Closed &k : closedCases) {
        SCOPED_TRACE(k.kind);
        BezDetail r;
        GEO_PrimBezierCurve *loop = makeBez(r, along(6), {0, 1, 2}, 4, 1);
        loop->reparameterize(k.kind);
        EXPECT_FLOAT_EQ(loop->getBasis()->getKnot(0), 0);
        EXPECT_NEAR(loop->getBasis()->getKnot(1), k.middle, 1e-5);
        EXPECT_FLOAT_EQ(loop->getBasis()->getKnot(2), 2);
    }
    // A polygon of one point has no length: nothing changes.
    BezDetail z;
    GEO_PrimBezierCurve *dot = makeBez(z, std::vector<UT_Vector4>(4, UT_Vector4(1, 1, 1, 1)),
                                       {0, 3}, 4);
    dot->reparameterize(1);
    EXPECT_FLOAT_EQ(dot->getBasis()->getKnot(1), 3);

    // Moving breakpoint 1 moves vertex 3; naming every breakpoint moves
    // every vertex.
    UT_IntArray one, all;
    one.append(1);
    for (int i : {0, 1, 2})
        all.append(i);
    GB_PointGroup *moved = d.pointGroups().newGroup("moved");
    EXPECT_EQ(c->translateBreakpoints(one, UT_Vector3(0, 1, 0), moved), 0);
    for (unsigned i = 0; i < 7; i++)
        EXPECT_EQ(c->getVertex(i).getPos().y(), i == 3 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(moved->entries(), 1);
    EXPECT_EQ(c->translateBreakpoints(all, UT_Vector3(0, 0, 1), nullptr), 0);
    for (unsigned i = 0; i < 7; i++)
        EXPECT_EQ(c->getVertex(i).getPos().z(), 1.0f) << i;

    // On a closed curve the first and last breakpoint are vertex 0, moved
    // once.
    BezDetail e;
    GEO_PrimBezierCurve *ring = makeBez(e, along(6), {0, 1, 2}, 4, 1);
    UT_IntArray ends;
    ends.append(0);
    ends.append(2);
    UT_Matrix4 up;
    up.identity();
    up(3, 1) = 2;
    EXPECT_EQ(ring->transformBreakpoints(ends, up, nullptr), 0);
    for (unsigned i = 0; i < 6; i++)
        EXPECT_EQ(ring->getVertex(i).getPos().y(), i == 0 ? 2.0f : 0.0f) << i;

    // A breakpoint index outside the curve is refused with -1, and nothing
    // moves, not even the valid indices beside it (the curve of 7 vertices
    // has breakpoints 0 to 2).
    struct Bad {
        const char *name;
        std::vector<int> indices;
    } bad[] = {{"past the end", {1, 3}}, {"negative", {-1, 1}},
               {"as many as the breakpoints", {0, 1, 5}}};
    for (const Bad &k : bad) {
        SCOPED_TRACE(k.name);
        UT_IntArray idx;
        for (int i : k.indices)
            idx.append(i);
        std::vector<UT_Vector4> before;
        for (unsigned i = 0; i < 7; i++)
            before.push_back(c->getVertex(i).getPos());
        GB_PointGroup *none = d.pointGroups().newGroup("unmoved");
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(c->translateBreakpoints(idx, UT_Vector3(0, 5, 0), none), -1);
        EXPECT_EQ(c->transformBreakpoints(idx, up, none), -1);
        EXPECT_EQ(none->entries(), 0);
        for (unsigned i = 0; i < 7; i++)
            EXPECT_EQ(c->getVertex(i).getPos().y(), before[i].y()) << i;
    }
}

// The cached points of a segment are evaluated again after one of its
// vertices moves; a vertex outside 0 .. n - 1 is refused with -1 and the
// cache left alone, the negative one included (its remainder would
// otherwise pick segment 0).
TEST(GEO_PrimBezierCurveTest, CachedPointsFollowAMovedVertex)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    EXPECT_EQ(c->pointChanged(0), 0); // no cache yet: nothing to do
    c->rebuildNodes(1);
    ASSERT_GT(c->getNodeCount(), 0);
    const UT_Vector4 before = c->node(0).pos;
    c->getVertex(0).getPt()->setPos(UT_Vector4(0, -6, 0, 1));
    for (int v : {-1, -3, 4, 9}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(c->pointChanged(v), -1);
        expectPos(c->node(0).pos, before.x(), before.y(), before.z());
    }
    // Node 0 sits at the curve's start, which is control point 0.
    EXPECT_EQ(c->pointChanged(1), 0);
    expectPos(c->node(0).pos, 0, -6);
}

TEST(GEO_PrimBezierCurveTest, RaiseOrderKeepsTheShape)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    UT_Vector4 before[5], after[5];
    c->evaluateUniform(0, 1, 5, before, 0);
    EXPECT_EQ(c->raiseOrder(5), 0);
    ASSERT_EQ(c->getVertexCount(), 5);
    EXPECT_EQ(c->getOrder(), 5);
    expectPos(c->getVertex(1).getPos(), 0.75f, 2.25f); // (P0 + 3 P1) / 4
    expectPos(c->getVertex(2).getPos(), 2, 3);         // (P1 + P2) / 2
    expectPos(c->getVertex(3).getPos(), 3.25f, 2.25f); // (3 P2 + P3) / 4
    expectPos(c->getVertex(4).getPos(), 4, 0);
    c->evaluateUniform(0, 1, 5, after, 0);
    for (int i = 0; i < 5; i++)
        expectPos(after[i], before[i].x(), before[i].y());
    EXPECT_EQ(c->raiseOrder(3), -1);
    GEO_PrimBezierCurve *hi = makeBez(d, {{0, 0, 0, 1}, {1, 0, 0, 1}}, {0, 1}, 2);
    hi->raiseOrder(12);
    EXPECT_EQ(hi->getOrder(), 11);
    EXPECT_EQ(hi->getVertexCount(), 11);
}

TEST(GEO_PrimBezierCurveTest, SubdivisionKeepsTheShape)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 2}, 4);
    UT_Vector4 before[9], after[9];
    c->evaluateUniform(0, 2, 9, before, 0);
    EXPECT_EQ(c->insertVertexAtReal(0.5f), 1);
    ASSERT_EQ(c->getVertexCount(), 7);
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 0.5f, 2}));
    c->evaluateUniform(0, 2, 9, after, 0);
    for (int i = 0; i < 9; i++)
        expectPos(after[i], before[i].x(), before[i].y());
    EXPECT_EQ(c->insertVertexAtReal(0.5f), -1);
    // Parameters outside the breakpoints, or no number at all, lie in no
    // segment: -1 and the curve as it was (a parameter that is no number
    // used to be taken for the first segment, leaving a breakpoint and
    // three control points of no value).
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
    for (float u : {std::nanf(""), INFINITY, -INFINITY, 5.0f, -1.0f}) {
        SCOPED_TRACE(u);
        EXPECT_EQ(c->insertVertexAtReal(u), -1);
        EXPECT_EQ(c->insertVertexAtRealWithAttributes(u, vl), -1);
    }
    EXPECT_EQ(c->getVertexCount(), 7);
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 0.5f, 2}));
}

TEST(GEO_PrimBezierCurveTest, CloseOpenAndExtract)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    c->close(1, 0);
    EXPECT_TRUE(c->isClosed());
    ASSERT_EQ(c->getVertexCount(), 6);
    expectPos(c->getVertex(4).getPos(), 4.0f * 2 / 3, 0);
    expectPos(c->getVertex(5).getPos(), 4.0f / 3, 0);
    EXPECT_FALSE(c->isDegenerate());
    // The closing breakpoint spans as long as the first interval; the new
    // vertices bring no breakpoint of their own.
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 1, 2}));
    unsigned pts = d.numPoints();
    c->open(0, 1);
    EXPECT_FALSE(c->isClosed());
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 1}));
    EXPECT_EQ(c->getVertexCount(), 4);
    EXPECT_EQ(d.numPoints(), pts - 2);
    EXPECT_FALSE(c->isDegenerate());

    GEO_PrimBezierCurve *whole = c->extract(0, 1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getVertexCount(), 4);
    GEO_PrimBezierCurve *mid = c->extract(1.0f / 3, 2.0f / 3);
    ASSERT_NE(mid, nullptr);
    ASSERT_EQ(mid->getVertexCount(), 4);
    UT_Vector4 a, b;
    c->evaluateAt(1.0f / 3, a);
    c->evaluateAt(2.0f / 3, b);
    expectPos(mid->getVertex(0).getPos(), a.x(), a.y());
    expectPos(mid->getVertex(3).getPos(), b.x(), b.y());
    EXPECT_EQ(c->extract(0.5f, 0.5f), nullptr);
}

TEST(GEO_PrimBezierCurveTest, ClosingVariantsAlwaysAddTheClosingVertices)
{
    // closeStraight and closeSmooth are close(1, 0) and close(1, 1).
    for (int smooth = 0; smooth < 2; smooth++) {
        SCOPED_TRACE(smooth ? "smooth" : "straight");
        BezDetail d;
        GEO_PrimBezierCurve *a = makeBez(d, cubic(), {0, 1}, 4);
        GEO_PrimBezierCurve *b = makeBez(d, cubic(), {0, 1}, 4);
        if (smooth)
            a->closeSmooth();
        else
            a->closeStraight();
        b->close(1, smooth);
        ASSERT_EQ(a->getVertexCount(), 6);
        ASSERT_EQ(b->getVertexCount(), 6);
        EXPECT_TRUE(a->isClosed());
        for (unsigned i = 0; i < 6; i++)
            EXPECT_EQ(a->getVertex(i).getPos(), b->getVertex(i).getPos()) << i;
        EXPECT_EQ(a->getBasis()->knots(), b->getBasis()->knots());
    }
    // Smooth closing continues the end directions: the first new point lies
    // beyond the last vertex along (P3 - P2), the second before vertex 0
    // along (P0 - P1).
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    c->closeSmooth();
    UT_Vector4 s = c->getVertex(4).getPos(), e = c->getVertex(5).getPos();
    EXPECT_GT(s.x(), 4);
    EXPECT_LT(s.y(), 0);
    EXPECT_NEAR((s.y() - 0) / (s.x() - 4), -3, 1e-4);
    EXPECT_LT(e.x(), 0);
    EXPECT_NEAR(e.y() / e.x(), 3, 1e-4);
}

// Growth by whole segments: the widest segment first, then the new widest.
TEST(GEO_PrimBezierCurveTest, RefineToCountAddsWholeSegments)
{
    BezDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 7; i++)
        pts.emplace_back(float(i), float(i % 3), 0, 1);
    GEO_PrimBezierCurve *c = makeBez(d, pts, {0, 1, 3}, 4);
    UT_Vector4 before[9], after[9];
    ASSERT_EQ(c->evaluateUniform(0, 3, 9, before, 0), 0);
    EXPECT_EQ(c->refineToCount(-4), -1);
    EXPECT_EQ(c->getVertexCount(), 7);
    EXPECT_EQ(c->refineToCount(-6), 0);
    EXPECT_EQ(c->getVertexCount(), 13);
    // [1, 3] splits at 2, then the first of the equal spans at 0.5.
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 0.5f, 1, 2, 3}));
    ASSERT_EQ(c->evaluateUniform(0, 3, 9, after, 0), 0);
    for (int i = 0; i < 9; i++)
        expectPos(after[i], before[i].x(), before[i].y());
    EXPECT_EQ(c->refineToCount(10), -1);
    EXPECT_EQ(c->refineToCount(13), 0);
}

// A direct move carries the curve point by exactly delta, for a table of
// parameters, biases and insertion; other breakpoints stay.
TEST(GEO_PrimBezierCurveTest, TranslateAtMovesTheCurvePointByDelta)
{
    struct Case {
        float u, insert, bias;
    } cases[] = {{0.4f, 0, -1}, {0.4f, 0, 0.25f}, {1.0f, 0, -1}, {1.7f, 1, -1},
                 {0.1f, 0, 1},  {2.0f, 0, -1},    {1.3f, 0, 0.5f}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(::testing::Message() << cs.u << " " << cs.insert << " " << cs.bias);
        BezDetail d;
        std::vector<UT_Vector4> pts = {{0, 0, 0, 1}, {1, 2, 0, 2}, {2, 2, 0, 1}, {3, 0, 0, 1},
                                       {4, -1, 0, 1}, {5, 1, 0, 0.5f}, {6, 0, 0, 1}};
        GEO_PrimBezierCurve *c = makeBez(d, pts, {0, 1, 2}, 4);
        UT_Vector4 p0, p1, b0, b1;
        c->evaluateAt(cs.u, p0);
        float other = cs.u < 1 ? 2.0f : 0.0f;
        c->evaluateAt(other, b0);
        UT_Vector3 delta(0.3f, -0.2f, 0.5f);
        EXPECT_GE(c->translateAt(cs.u, delta, nullptr, cs.insert, cs.bias), 0);
        c->evaluateAt(cs.u, p1);
        EXPECT_NEAR(p1.x() - p0.x(), 0.3f, 1e-5);
        EXPECT_NEAR(p1.y() - p0.y(), -0.2f, 1e-5);
        EXPECT_NEAR(p1.z() - p0.z(), 0.5f, 1e-5);
        c->evaluateAt(other, b1);
        expectPos(b1, b0.x(), b0.y(), b0.z());
    }
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    EXPECT_EQ(c->translateAt(1.5f, UT_Vector3(1, 0, 0), nullptr, 0), -1);
}

TEST(GEO_PrimBezierCurveTest, RecordsLoad)
{
    std::string head = "PGEO V5\nNPoints 4 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                       "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                       "0 0 0 1\n1 3 0 2\n3 3 0 1\n4 0 0 1\n";
    struct Case {
        const char *rec;
        int ok;
        std::vector<float> breaks;
    } cases[] = {{"BezierCurve 4 : b 4 use 0 2 0 1 2 3", 1, {0, 2}},
                 {"BezierCurve 4 : b 4 0 1 2 3", 1, {0, 1}},
                 {"BezierCurve 3 < b 4 0 1 2", 1, {0, 1}},
                 {"BezierCurve 4 < b 4 0 1 2 3", 0, {}},
                 {"BezierCurve 4 : b 4 usex 0 2 0 1 2 3", 0, {}},
                 {"BezierCurve 4 : b 4 use 1 0 0 1 2 3", 0, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rec);
        BezDetail d;
        std::istringstream is(head + c.rec + "\nbeginExtra\nendExtra\n");
        int r = d.load(is);
        EXPECT_EQ(r == 0, bool(c.ok));
        if (r == 0) {
            auto *curve = static_cast<GEO_PrimBezierCurve *>(d.primitive(0));
            EXPECT_EQ(curve->getBasis()->knots(), c.breaks);
            EXPECT_TRUE(curve->isRational());
            UT_Vector4 p;
            curve->evaluate(p, 1, 0, 0, 0);
            // A closed curve ends where it starts.
            EXPECT_EQ(p, curve->isClosed() ? UT_Vector4(0, 0, 0, 1) : UT_Vector4(4, 0, 0, 1));
        }
    }
}

} // namespace

// Joining Bezier curves: unblended the second curve follows a closing
// gap segment; blended with a cut the two end segments are split first
// and the seam blended; mismatched orders and closed curves are refused.
TEST(GEO_PrimBezierCurveTest, AttachJoinsCurvesOfTheSameOrder)
{
    auto shifted = [](float dx) {
        std::vector<UT_Vector4> p = cubic();
        for (UT_Vector4 &q : p)
            q.x() += dx;
        return p;
    };
    struct Case {
        int blend;
        float cut;
        int vertices;
    } cases[] = {{0, 0, 10}, {0, 0.5f, 10}, {1, 0, 10}, {1, 1, 7}, {1, 0.5f, 13}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "blend " << k.blend << " cut " << k.cut);
        BezDetail d;
        GEO_PrimBezierCurve *a = makeBez(d, cubic(), {0, 1}, 4);
        GEO_PrimBezierCurve *b = makeBez(d, shifted(6), {0, 1}, 4);
        ASSERT_EQ(a->attach(b, k.blend, 0.5f, k.cut, nullptr), 0);
        EXPECT_EQ(a->getVertexCount(), k.vertices);
        EXPECT_FALSE(a->isDegenerate());
        UT_Vector4 p;
        float s, e;
        a->getDomain(s, e);
        a->evaluateAt(s, p);
        expectPos(p, 0, 0);
        a->evaluateAt(e, p);
        expectPos(p, 10, 0);
        // The copy made for the split is gone again with its points.
        EXPECT_EQ(d.primitives().entries(), 2u);
    }
    {
        // Joined to itself with a blend, the curve closes: its last vertex
        // goes, vertex 0 takes the blend of the two ends, and its segments
        // keep their breakpoints. With a cut of 1/2 the end segments are
        // split at their middles first. Positions from a transcription of
        // the segments' Bernstein sums and de Casteljau splits.
        const std::vector<UT_Vector4> open = {{0, 0, 0, 1},  {1, 2, 0, 1},  {2, 2, 1, 1},
                                              {3, 0, 1, 1},  {4, -2, 1, 1}, {5, -1, 0, 1},
                                              {6, 1, 0, 1}};
        struct Sample {
            float u, x, y, z;
        };
        struct SelfCase {
            float cut;
            int vertices;
            std::vector<float> breaks;
            std::vector<Sample> samples;
        } selfCases[] = {
            {1, 6, {0, 1, 2},
             {{0, 1.5f, 0.25f, 0}, {0.5f, 1.6875f, 1.53125f, 0.5f}, {1, 3, 0, 1},
              {1.75f, 3.3515625f, -0.59765625f, 0.15625f}, {2, 1.5f, 0.25f, 0}}},
            {0.5f, 12, {0, 0.5f, 1, 1.5f, 2},
             {{0.25f, 0.9375f, 1.15625f, 0.15625f}, {1.25f, 3.75f, -0.96875f, 0.84375f},
              {1.75f, 4.6875f, -0.375f, 0.15625f}, {2, 1.5f, 0.25f, 0}}},
        };
        for (const SelfCase &k : selfCases) {
            SCOPED_TRACE(::testing::Message() << "closed on itself, cut " << k.cut);
            BezDetail d;
            GEO_PrimBezierCurve *a = makeBez(d, open, {0, 1, 2}, 4);
            ASSERT_EQ(a->attach(a, 1, 0.25f, k.cut, nullptr), 0);
            EXPECT_TRUE(a->isClosed());
            EXPECT_FALSE(a->isDegenerate());
            ASSERT_EQ(a->getVertexCount(), k.vertices);
            const GB_Basis *b = a->getBasis();
            ASSERT_EQ(b->getLength(), int(k.breaks.size()));
            for (int i = 0; i < b->getLength(); i++)
                EXPECT_FLOAT_EQ(b->getKnot(i), k.breaks[size_t(i)]) << i;
            for (const Sample &s : k.samples) {
                SCOPED_TRACE(s.u);
                UT_Vector4 p;
                ASSERT_EQ(a->evaluateAt(s.u, p), 0);
                expectPos(p, s.x, s.y, s.z);
            }
        }
    }
    for (float cut : {1.0f, 0.0f}) {
        // Joined to itself without a blend (or with nothing of the end
        // segments to blend), the curve closes with a smooth closing
        // segment from its last vertex back to vertex 0. Positions from a
        // transcription of the smooth closing and the Bernstein sum.
        SCOPED_TRACE(::testing::Message() << "closed on itself unblended, cut " << cut);
        BezDetail d;
        GEO_PrimBezierCurve *a = makeBez(d, cubic(), {0, 1}, 4);
        ASSERT_EQ(a->attach(a, cut == 0 ? 1 : 0, 0.5f, cut, nullptr), 0);
        EXPECT_TRUE(a->isClosed());
        EXPECT_FALSE(a->isDegenerate());
        EXPECT_EQ(a->getVertexCount(), 6);
        EXPECT_EQ(a->getBasis()->getLength(), 3);
        const Sample0 samples[] = {{0.5f, 2, 2.25f}, {1, 4, 0}, {1.25f, 3.4935854f, -0.7115125f},
                                   {1.5f, 2, -0.9486833f}, {2, 0, 0}};
        for (const Sample0 &s : samples) {
            SCOPED_TRACE(s.u);
            UT_Vector4 p;
            ASSERT_EQ(a->evaluateAt(s.u, p), 0);
            expectPos(p, s.x, s.y);
        }
    }
    BezDetail d;
    GEO_PrimBezierCurve *a = makeBez(d, cubic(), {0, 1}, 4);
    GEO_PrimBezierCurve *q = makeBez(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}}, {0, 1}, 3);
    GEO_PrimBezierCurve *c = makeBez(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}}, {0, 1, 2}, 4, 1);
    EXPECT_EQ(a->attach(q, 0, 0.5f, 0, nullptr), -1);
    EXPECT_EQ(a->attach(c, 1, 0.5f, 0.5f, nullptr), -1);
    EXPECT_EQ(a->getVertexCount(), 4);
}

namespace {

// A bulk evaluation of a Bezier curve: evenly spaced (a range and a count)
// or per segment (breakpoint indices and divisions).
struct BulkCase {
    const char *name;
    int order, closed;
    std::vector<float> breaks;
    std::vector<UT_Vector4> pts;
    int uniform;
    float a, b;
    int n;
    // The forward-difference walk whose step is 1/q of the segment would
    // put samples past the range (or past the curve) here.
    bool walkBeyond;
};

std::vector<UT_Vector4> waveOf(int n, float w = 1)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < n; i++)
        pts.push_back(UT_Vector4(float(i), float((i * 7) % 5) - 2.0f, float(i % 3), w));
    return pts;
}

std::vector<UT_Vector4> quarterArcs()
{
    const float h = std::sqrt(0.5f);
    return {{1, 0, 0, 1}, {1, 1, 0, h}, {0, 1, 0, 1}, {-1, 1, 0, h}, {-1, 0, 0, 1}};
}

const BulkCase theBulkCases[] = {
    // One cubic segment from 0 to 3 asked for from -1: the samples start
    // at the first breakpoint, 0.075 apart.
    {"below_start", 4, 0, {0, 3}, {{0, 0, 0, 1}, {3, 3, 0, 1}, {6, -1, 0, 1}, {9, 2, 0, 1}},
     1, -1, 3, 41, false},
    {"three_segments", 4, 0, {0, 1, 2, 3}, waveOf(10), 1, 0, 3, 31, false},
    {"uneven_segments", 4, 0, {0, 0.5f, 2}, waveOf(7), 1, 0, 2, 25, false},
    // A range that starts and ends inside segments.
    {"inside_segments", 4, 0, {0, 0.5f, 2}, waveOf(7), 1, 0.3f, 1.7f, 30, true},
    {"half_of_one_segment", 4, 0, {0, 1}, waveOf(4), 1, 0, 0.5f, 41, true},
    {"rational_arcs", 3, 0, {0, 1, 2}, quarterArcs(), 1, 0, 2, 40, false},
    {"quintic_rational", 6, 0, {0, 2}, {{0, 0, 0, 1}, {1, 2, 0, 2}, {2, -1, 1, 0.5f},
     {3, 1, 0, 1.5f}, {4, 2, 1, 1}, {5, 0, 0, 1}}, 1, 0, 2, 50, false},
    {"spans_open", 4, 0, {0, 0.5f, 2}, waveOf(7), 0, 0, 2, 6, false},
    {"spans_closed", 4, 1, {0, 1, 2}, waveOf(6), 0, 0, 2, 7, false},
    {"spans_rational_part", 3, 0, {0, 1, 2}, quarterArcs(), 0, 1, 2, 9, false},
};

} // namespace

// Evenly spaced and per-segment samples, positions and a point value,
// against the Bernstein sums at the requested parameters (numpy). The
// curves are sampled with more points per segment than their order, so
// the segments are forward differenced. A range that starts or ends
// inside a segment keeps the requested step: a step of 1/q in the
// segment's own parameter (q the samples up to the segment's end) would
// put samples past the range's end or past the curve ("walk beyond").
TEST(GEO_PrimBezierCurveTest, BulkSamplesMatchTheBernsteinSums)
{
    std::ostringstream in;
    std::vector<std::vector<UT_Vector4>> got(std::size(theBulkCases));
    std::vector<std::vector<float>> gotValue(std::size(theBulkCases));
    std::vector<std::vector<UT_Vector4>> plain(std::size(theBulkCases));
    for (size_t c = 0; c < std::size(theBulkCases); c++) {
        const BulkCase &k = theBulkCases[c];
        SCOPED_TRACE(k.name);
        BezDetail d;
        const float def[2] = {0, 0};
        d.addAttribute("pad", 8, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
        d.addAttribute("a", 4, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
        const int off = d.pointAttribs().getOffset("a", 4, GB_ATTRIB_FLOAT);
        GEO_PrimBezierCurve *curve = makeBez(d, k.pts, k.breaks, k.order, k.closed);
        ASSERT_FALSE(curve->isDegenerate());
        in << (k.uniform ? "uniform " : "spans ") << k.name << " " << k.order << " " << k.closed
           << " " << k.breaks.size();
        for (float b : k.breaks)
            in << " " << b;
        in << " " << k.pts.size();
        for (size_t i = 0; i < k.pts.size(); i++) {
            float a = 0.5f * float(i * i) - 1.0f;
            *curve->getVertex(unsigned(i)).getPt()->getData().floatAt(off) = a;
            const UT_Vector4 &p = k.pts[i];
            in << " " << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << " " << a;
        }
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        d.pointAttribs().getFloatOffsets(list);
        const int size = d.pointAttribs().getDataSize();
        const int room = k.uniform ? k.n : (int(k.b) - int(k.a)) * (k.n + 1) + 1;
        std::vector<UT_Vector4> out(static_cast<size_t>(room)), pos(static_cast<size_t>(room));
        std::unique_ptr<GB_AttributeData[]> vals(new GB_AttributeData[size_t(room)]);
        for (int i = 0; i < room; i++)
            vals[i].reallocate(size);
        int n = room;
        if (k.uniform) {
            in << " " << k.a << " " << k.b << " " << k.n << "\n";
            ASSERT_EQ(curve->evaluateUniformWithAttributes(k.a, k.b, k.n, out.data(), vals.get(),
                                                          list, 0),
                      0);
            ASSERT_EQ(curve->evaluateUniform(k.a, k.b, k.n, pos.data(), 0), 0);
        } else {
            in << " " << int(k.a) << " " << int(k.b) << " " << k.n << "\n";
            n = curve->evaluateSamplesWithAttributes(int(k.a), int(k.b), k.n, out.data(),
                                                     vals.get(), list, 0);
            ASSERT_EQ(curve->evaluateSamples(int(k.a), int(k.b), k.n, pos.data(), 0), n);
        }
        ASSERT_GT(n, 0);
        out.resize(size_t(n));
        pos.resize(size_t(n));
        for (int i = 0; i < n; i++)
            gotValue[c].push_back(*vals[i].floatAt(off));
        got[c] = out;
        plain[c] = pos;
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                 "/tests/geo/bezier_curve_samples_ref.py' '" +
                                 scratch.file("in.txt") + "' '" + scratch.file("out.txt") + "'"),
              0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), text));
    std::istringstream ref(text);
    for (size_t c = 0; c < std::size(theBulkCases); c++) {
        const BulkCase &k = theBulkCases[c];
        SCOPED_TRACE(k.name);
        std::string word, name;
        ASSERT_TRUE(ref >> word >> name);
        bool beyond = false;
        if (word == "walk") {
            ASSERT_TRUE(ref >> word) << "beyond";
            beyond = true;
            ASSERT_TRUE(ref >> word >> name);
        }
        EXPECT_EQ(beyond, k.walkBeyond);
        int count = 0;
        ASSERT_EQ(word, "samples");
        ASSERT_EQ(name, k.name);
        ASSERT_TRUE(ref >> count);
        ASSERT_EQ(int(got[c].size()), count);
        for (int i = 0; i < count; i++) {
            double x, y, z, w, a;
            ASSERT_TRUE(ref >> x >> y >> z >> w >> a);
            SCOPED_TRACE(i);
            const UT_Vector4 &p = got[c][size_t(i)];
            EXPECT_NEAR(p.x(), x, 2e-4);
            EXPECT_NEAR(p.y(), y, 2e-4);
            EXPECT_NEAR(p.z(), z, 2e-4);
            EXPECT_NEAR(p.w(), w, 2e-4);
            EXPECT_NEAR(gotValue[c][size_t(i)], a, 2e-4);
            const UT_Vector4 &q = plain[c][size_t(i)];
            EXPECT_NEAR(q.x(), x, 2e-4);
            EXPECT_NEAR(q.y(), y, 2e-4);
            EXPECT_NEAR(q.z(), z, 2e-4);
        }
    }
}

// Whole-curve samples are positions from the first breakpoint to the
// last; rates of change from the differenced walk agree with the curve's
// single-point rates, and a range past the last breakpoint fails instead
// of reporting points the curve does not have.
TEST(GEO_PrimBezierCurveTest, WholeCurveRatesAndRangesPastTheEnd)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, waveOf(7), {0, 0.5f, 2}, 4);
    std::vector<UT_Vector4> whole(25), uniform(25), rates(25);
    ASSERT_EQ(c->evaluateWhole(25, whole.data(), 1), 0);
    ASSERT_EQ(c->evaluateUniform(0, 2, 25, uniform.data(), 0), 0);
    for (int i = 0; i < 25; i++)
        expectPos(whole[size_t(i)], uniform[size_t(i)].x(), uniform[size_t(i)].y(),
                  uniform[size_t(i)].z());
    for (int du : {1, 2, 3}) {
        SCOPED_TRACE(du);
        ASSERT_EQ(c->evaluateUniform(0, 2, 25, rates.data(), du), 0);
        for (int i = 0; i < 25; i++) {
            UT_Vector4 one;
            ASSERT_EQ(c->evaluateAt(float(i) / 12.0f, one, du), 0);
            EXPECT_NEAR(rates[size_t(i)].x(), one.x(), 2e-3 * std::max(1.0f, std::fabs(one.x())));
            EXPECT_NEAR(rates[size_t(i)].y(), one.y(), 2e-3 * std::max(1.0f, std::fabs(one.y())));
        }
    }
    EXPECT_EQ(c->evaluateUniform(0, 3, 25, uniform.data(), 0), -1);
}

// Per-segment samples: p = divisions + 1 points per segment and one at the
// last breakpoint (open cubic, breakpoints 0, 1, 2, 3: 3 x 6 + 1 = 19, the
// points of segment s at t = j / 6 being the Bernstein sums, here the
// control polygon's straight line x = 3 (s + t)). A segment of no length
// (breakpoints 0, 1, 1, 2) is left out: its local parameter
// t = (u - b(s)) / 0 has no value, so points written for it would have
// none either; the count returned is the number written, 2 x 6 + 1.
TEST(GEO_PrimBezierCurveTest, SpanSamplesLeaveOutSegmentsOfNoLength)
{
    std::vector<UT_Vector4> line;
    for (int i = 0; i < 10; i++)
        line.emplace_back(float(i), 0, 0, 1);
    std::vector<UT_Vector4> out(32);
    BezDetail d;
    GEO_PrimBezierCurve *even = makeBez(d, line, {0, 1, 2, 3}, 4);
    ASSERT_EQ(even->evaluateSamples(0, 3, 5, out.data()), 19);
    for (int i = 0; i < 19; i++)
        EXPECT_NEAR(out[size_t(i)].x(), 9.0f * float(i) / 18.0f, 1e-4) << i;
    GEO_PrimBezierCurve *flat = makeBez(d, line, {0, 1, 1, 2}, 4);
    ASSERT_EQ(flat->evaluateSamples(0, 3, 5, out.data()), 13);
    for (int i = 0; i < 13; i++) {
        ASSERT_TRUE(std::isfinite(out[size_t(i)].x())) << i;
        // Segment 0 runs x 0 .. 3, segment 2 (after the flat one) 6 .. 9.
        const float want = i < 6 ? 0.5f * float(i) : 6.0f + 0.5f * float(i - 6);
        EXPECT_NEAR(out[size_t(i)].x(), want, 1e-4) << i;
    }
}

// Rates of change are taken with respect to each segment's own parameter
// t, not the breakpoint parameter u: on segments of length 2 and 0.5 they
// are not scaled by the lengths. The curve is x = t^3 on [0, 2] and
// x = 1 + 3t on [2, 2.5]; the rates below are worked by hand from those
// polynomials. Single evaluations, evenly spaced samples (forward
// differenced) and per-segment samples give the same rates.
TEST(GEO_PrimBezierCurveTest, RatesAreTakenInTheSegmentParameter)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d,
                                     {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1},
                                      {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}},
                                     {0, 2, 2.5f}, 4);
    ASSERT_FALSE(c->isDegenerate());
    // x and its rates in t at u, segment by segment.
    auto rate = [](float u, int du) -> float {
        if (u < 2) {
            const float t = u / 2;
            const float r[4] = {t * t * t, 3 * t * t, 6 * t, 6};
            return r[du];
        }
        const float t = (u - 2) / 0.5f;
        const float r[4] = {1 + 3 * t, 3, 0, 0};
        return r[du];
    };
    const struct {
        float u;
        int du;
    } singles[] = {{1, 1}, {1, 2}, {1, 3}, {0.5f, 1}, {2.25f, 1}, {2.25f, 2}, {2.5f, 1}};
    for (const auto &k : singles) {
        SCOPED_TRACE(testing::Message() << "u " << k.u << " du " << k.du);
        UT_Vector4 out;
        ASSERT_EQ(c->evaluateAt(k.u, out, k.du), 0);
        EXPECT_NEAR(out.x(), rate(k.u, k.du), 1e-4);
    }
    for (int du : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "uniform du " << du);
        // 41 samples: more than order times breakpoints, so differenced.
        std::vector<UT_Vector4> out(41);
        ASSERT_EQ(c->evaluateUniform(0, 2.5f, 41, out.data(), du), 0);
        for (int i = 0; i < 41; i++) {
            const float u = 2.5f * float(i) / 40;
            EXPECT_NEAR(out[size_t(i)].x(), rate(u, du), 2e-3) << "u " << u;
        }
        SCOPED_TRACE("spans");
        // 5 divisions (more than the order): 6 samples per segment and the end.
        std::vector<UT_Vector4> spans(13);
        ASSERT_EQ(c->evaluateSamples(0, 2, 5, spans.data(), du), 13);
        for (int s = 0; s < 2; s++)
            for (int j = 0; j < 6; j++) {
                const float a = s ? 2 : 0, len = s ? 0.5f : 2;
                const float u = a + len * float(j) / 6;
                EXPECT_NEAR(spans[size_t(s * 6 + j)].x(), rate(u, du), 2e-3) << "u " << u;
            }
        EXPECT_NEAR(spans[12].x(), rate(2.5f, du), 2e-3);
    }
}

// A cubic of two segments with a corner at breakpoint 1: the first
// segment runs straight along x (P0..P3 = (0,0) (1,0) (2,0) (3,0)), the
// second leaves upward (P3..P6 = (3,0) (3,1) (3,2) (4,3)) on breakpoints
// 0, 1, 3. Rates in t worked by hand: the first segment's is 3 (P1 - P0)
// = (3, 0) all along; the second starts with 3 (P4 - P3) = (0, 3) and ends
// with 3 (P6 - P5) = (3, 3). At the corner the hinted segment chooses the
// side; a hint that does not hold u is searched past.
TEST(GEO_PrimBezierCurveTest, SegmentHintChoosesTheSideAtABreakpoint)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d,
                                     {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1},
                                      {3, 1, 0, 1}, {3, 2, 0, 1}, {4, 3, 0, 1}},
                                     {0, 1, 3}, 4);
    ASSERT_FALSE(c->isDegenerate());
    const struct {
        float u;
        int du, hint;
        float x, y;
    } singles[] = {
        {1, 1, 0, 3, 0},   {1, 1, 1, 0, 3},   {1, 1, -1, 0, 3}, {1, 1, 2, 0, 3},
        {1, 1, 7, 0, 3},   {0.5f, 1, 1, 3, 0}, {3, 1, 1, 3, 3}, {3, 1, -1, 3, 3},
        {1, 0, 0, 3, 0},   {1, 0, 1, 3, 0},
    };
    for (const auto &k : singles) {
        SCOPED_TRACE(testing::Message() << "u " << k.u << " du " << k.du << " hint " << k.hint);
        UT_Vector4 out;
        ASSERT_EQ(c->evaluateAt(k.u, out, k.du, k.hint), 0);
        expectPos(out, k.x, k.y);
    }

    // Span samples: the end point lies on the segment starting at the end
    // breakpoint, or on the last segment at the last breakpoint.
    for (int end : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "spans to " << end);
        std::vector<UT_Vector4> spans(13);
        const int n = 6 * end + 1;
        ASSERT_EQ(c->evaluateSamples(0, end, 5, spans.data(), 1), n);
        for (int j = 0; j < 6; j++)
            expectPos(spans[size_t(j)], 3, 0);
        if (end == 1)
            expectPos(spans[6], 0, 3);
        else
            expectPos(spans[12], 3, 3);
    }

    // Evenly spaced samples over the first segment: the last, at the
    // corner, is taken on the last segment the walk used, which the
    // transcription of the walk gives (the first one when the rounded walk
    // reaches u1 inside it).
    std::vector<int> counts;
    std::string args;
    for (int n = 13; n <= 60; n++) {
        counts.push_back(n);
        args += " " + std::to_string(n);
    }
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                     "/tests/geo/bezier_uniform_walk_ref.py' '0 1 3' 0 1" + args,
                                 &text),
              0);
    std::istringstream ref(text);
    int sides[2] = {0, 0};
    for (int n : counts) {
        SCOPED_TRACE(testing::Message() << "count " << n);
        int count = 0, seg = -1;
        ASSERT_TRUE(ref >> count >> seg);
        ASSERT_EQ(count, n);
        ASSERT_TRUE(seg == 0 || seg == 1);
        sides[seg]++;
        std::vector<UT_Vector4> out(static_cast<size_t>(n));
        ASSERT_EQ(c->evaluateUniform(0, 1, n, out.data(), 1), 0);
        for (int i = 0; i + 1 < n; i++)
            expectPos(out[size_t(i)], 3, 0);
        if (seg == 0)
            expectPos(out[size_t(n - 1)], 3, 0);
        else
            expectPos(out[size_t(n - 1)], 0, 3);
    }
    // Both sides are met among these counts.
    EXPECT_GT(sides[0], 0);
    EXPECT_GT(sides[1], 0);
}

namespace {

// The point of a rational Bezier segment by its Bernstein sum, written out
// from the control points (position x, y, z and weight w).
UT_Vector3 bernsteinPoint(const std::vector<UT_Vector4> &ctrl, float t)
{
    const int d = int(ctrl.size()) - 1;
    double x = 0, y = 0, z = 0, wsum = 0;
    for (int i = 0; i <= d; i++) {
        double c = 1;
        for (int k = 1; k <= i; k++)
            c = c * (d - k + 1) / k;
        const double b = c * std::pow(t, i) * std::pow(1 - t, d - i) * ctrl[size_t(i)].w();
        x += b * ctrl[size_t(i)].x();
        y += b * ctrl[size_t(i)].y();
        z += b * ctrl[size_t(i)].z();
        wsum += b;
    }
    return UT_Vector3(float(x / wsum), float(y / wsum), float(z / wsum));
}

// The curve's point at u, divided by its weight when it is rational.
UT_Vector3 curvePoint(const GEO_PrimBezierCurve &c, float u)
{
    UT_Vector4 p;
    EXPECT_EQ(c.evaluateAt(u, p), 0) << u;
    return UT_Vector3(p.x(), p.y(), p.z());
}

} // namespace

// Subdividing and raising the order keep the curve where it was, rational
// or not, open or closed (the closing segment included): the points are
// checked against the Bernstein sums of the original segments.
TEST(GEO_PrimBezierCurveTest, EditsKeepRationalAndClosedCurves)
{
    const std::vector<UT_Vector4> open = {{0, 0, 0, 1}, {1, 3, 0, 2}, {3, 3, 1, 0.5f}, {4, 0, 0, 1}};
    // A closed cubic of two segments: 0-1-2-3 and 3-4-5-0.
    const std::vector<UT_Vector4> ring = {{0, 0, 0, 1},  {1, 2, 0, 1},  {3, 2, 0, 1},
                                          {4, 0, 0, 1},  {3, -2, 1, 1}, {1, -2, 0, 1}};
    struct Case {
        const char *what;
        std::vector<UT_Vector4> pts;
        std::vector<float> breaks;
        int closed;
        int raiseTo; // 0: subdivide at cut instead
        float cut;
        int wantVertices;
    } cases[] = {
        {"rational raise", open, {0, 1}, 0, 6, 0, 6},
        {"rational subdivide", open, {0, 1}, 0, 0, 0.3f, 7},
        {"closed raise", ring, {0, 1, 2}, 1, 5, 0, 8},
        {"closed subdivide in the closing segment", ring, {0, 1, 2}, 1, 0, 1.25f, 9},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        BezDetail d;
        GEO_PrimBezierCurve *c = makeBez(d, k.pts, k.breaks, 4, k.closed);
        if (k.raiseTo)
            ASSERT_EQ(c->raiseOrder(k.raiseTo), 0);
        else
            ASSERT_GE(c->insertVertexAtReal(k.cut), 1);
        EXPECT_EQ(c->getVertexCount(), k.wantVertices);
        EXPECT_EQ(c->isRational(), k.pts[1].w() != 1);
        const int segments = int(k.breaks.size()) - 1;
        for (int s = 0; s < segments; s++) {
            std::vector<UT_Vector4> seg;
            for (int j = 0; j <= 3; j++)
                seg.push_back(k.pts[size_t((3 * s + j) % int(k.pts.size()))]);
            for (int i = 0; i <= 8; i++) {
                const float t = float(i) / 8;
                const UT_Vector3 want = bernsteinPoint(seg, t);
                const UT_Vector3 got = curvePoint(*c, k.breaks[size_t(s)] + t);
                EXPECT_NEAR(got.x(), want.x(), 1e-4) << s << " " << t;
                EXPECT_NEAR(got.y(), want.y(), 1e-4) << s << " " << t;
                EXPECT_NEAR(got.z(), want.z(), 1e-4) << s << " " << t;
            }
        }
    }
}

// Extraction from a closed curve: a range inside it, and one that ends at
// the end of the domain (the copy is unwrapped first); the pieces are open
// cubics whose ends lie on the source curve and the detail keeps no point
// the piece left behind.
TEST(GEO_PrimBezierCurveTest, ExtractFromAClosedCurve)
{
    const std::vector<UT_Vector4> ring = {{0, 0, 0, 1},  {1, 2, 0, 1},  {3, 2, 0, 1},
                                          {4, 0, 0, 1},  {3, -2, 1, 1}, {1, -2, 0, 1}};
    const struct {
        float u0, u1;
        int vertices;
    } cases[] = {{0.5f, 1.5f, 7}, {0.5f, 2.0f, 7}, {1.0f, 2.0f, 4}, {0.25f, 0.75f, 4}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.u0) + " " + std::to_string(k.u1));
        BezDetail d;
        GEO_PrimBezierCurve *c = makeBez(d, ring, {0, 1, 2}, 4, 1);
        GEO_PrimBezierCurve *piece = c->extract(k.u0, k.u1);
        ASSERT_NE(piece, nullptr);
        EXPECT_FALSE(piece->isClosed());
        ASSERT_EQ(piece->getVertexCount(), k.vertices);
        EXPECT_EQ(d.numPoints(), 6u + unsigned(k.vertices));
        float lo, hi;
        piece->getDomain(lo, hi);
        EXPECT_FLOAT_EQ(lo, k.u0);
        EXPECT_FLOAT_EQ(hi, k.u1);
        for (float u : {k.u0, 0.5f * (k.u0 + k.u1), k.u1}) {
            const UT_Vector3 want = curvePoint(*c, u), got = curvePoint(*piece, u);
            EXPECT_NEAR(got.x(), want.x(), 1e-4) << u;
            EXPECT_NEAR(got.y(), want.y(), 1e-4) << u;
            EXPECT_NEAR(got.z(), want.z(), 1e-4) << u;
        }
    }
}

// Opening with the closing vertices removed deletes their points only
// where no other primitive uses them.
TEST(GEO_PrimBezierCurveTest, OpeningKeepsPointsOthersUse)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    c->close(1, 0);
    ASSERT_EQ(c->getVertexCount(), 6);
    // A second curve uses the first closing point.
    GEO_PrimBezierCurve *other = makeBez(d, along(4), {0, 1}, 4);
    other->getVertex(1).setPt(c->getVertex(4).getPt());
    const unsigned before = d.numPoints();
    c->open(0, 1);
    EXPECT_EQ(c->getVertexCount(), 4);
    EXPECT_EQ(d.numPoints(), before - 1);
    expectPos(other->getVertex(1).getPos(), 4.0f * 2 / 3, 0);
}


// Smooth closing of an order-5 curve: three new points, the first beyond
// the last vertex along (P4 - P3), the last before vertex 0 along
// (P0 - P1), both that far from their vertex, the middle one halfway
// between them, and every new point with w = 1 though the end points
// weigh 2. Worked by hand: the directions are (1, -2) / sqrt 5 and
// (-1, -2) / sqrt 5, the distance the gap |P0 - P4| / (p - 1) = 5 / 4.
TEST(GEO_PrimBezierCurveTest, SmoothClosingSpacesTheNewPointsEvenly)
{
    BezDetail d;
    GEO_PrimBezierCurve *c = makeBez(
        d, {{0, 0, 0, 2}, {1, 2, 0, 1}, {2, 3, 0, 1}, {4, 2, 0, 1}, {5, 0, 0, 2}}, {0, 1}, 5);
    c->close(1, 1);
    ASSERT_EQ(c->getVertexCount(), 8);
    const float k = 1.25f / std::sqrt(5.0f);
    const struct {
        float x, y;
    } want[] = {{5 + k, -2 * k}, {2.5f, -2 * k}, {-k, -2 * k}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 p = c->getVertex(unsigned(5 + i)).getPos();
        expectPos(p, want[i].x, want[i].y);
        EXPECT_FLOAT_EQ(p.w(), 1.0f);
    }
}

// Subdividing a rational curve carries the listed values in homogeneous
// form: each value is multiplied by its vertex's weight, run through the
// de Casteljau triangle and divided by the new vertex's weight. Worked by
// hand for a quadratic with weights 1, 2, 1 and values 0, 1, 3 split at
// t = 1/2: homogeneous values 0, 2, 3 give rows (1, 2.5) and 1.75 over
// weights 1.5, so the five vertices carry 0, 2/3, 7/6, 5/3, 3 (without
// the weights they would be 0, 1/2, 5/4, 2, 3).
TEST(GEO_PrimBezierCurveTest, RationalSubdivisionCarriesValuesByWeight)
{
    BezDetail d;
    const float zero[1] = {0};
    const int off = d.addAttribute("a", 4, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    GEO_PrimBezierCurve *c = makeBez(d, {{0, 0, 0, 1}, {1, 1, 0, 2}, {2, 0, 0, 1}}, {0, 1}, 3);
    const float a[3] = {0, 1, 3};
    for (int i = 0; i < 3; i++)
        *c->getVertex(unsigned(i)).getData().floatAt(off) = a[i];
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
    ASSERT_GT(d.vertexAttribs().getFloatOffsets(vl), 0);
    EXPECT_EQ(c->insertVertexAtRealWithAttributes(0.5f, vl), 1);
    ASSERT_EQ(c->getVertexCount(), 5);
    const struct {
        float x, y, w, a;
    } want[] = {{0, 0, 1, 0},
                {2.0f / 3, 2.0f / 3, 1.5f, 2.0f / 3},
                {1, 2.0f / 3, 1.5f, 7.0f / 6},
                {4.0f / 3, 2.0f / 3, 1.5f, 5.0f / 3},
                {2, 0, 1, 3}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 p = c->getVertex(unsigned(i)).getPos();
        expectPos(p, want[i].x, want[i].y);
        EXPECT_NEAR(p.w(), want[i].w, 1e-6);
        EXPECT_NEAR(*c->getVertex(unsigned(i)).getData().floatAt(off), want[i].a, 1e-6);
    }
}

// A curve whose vertices do not fill its segments (two vertices under a
// cubic segment, or none at all) cannot have its order raised: the answer
// is -1 and the curve stays as it was. Walking the segments of such a
// curve ran past its vertices.
TEST(GEO_PrimBezierCurveTest, RaisingADegenerateCurveIsRefused)
{
    BezDetail d;
    GEO_PrimBezierCurve *two = makeBez(d, along(2), {0, 1}, 4);
    ASSERT_TRUE(two->isDegenerate());
    auto *none = static_cast<GEO_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
    for (GEO_PrimBezierCurve *c : {two, none}) {
        SCOPED_TRACE(c->getVertexCount());
        const int n = c->getVertexCount();
        EXPECT_EQ(c->raiseOrder(6), -1);
        EXPECT_EQ(c->raiseOrder(6, vl), -1);
        EXPECT_EQ(c->getOrder(), 4);
        EXPECT_EQ(c->getVertexCount(), n);
    }
    EXPECT_EQ(d.numPoints(), 2u);
}

// Extraction subdivides with the detail's float vertex values: values
// linear along the control polygon (0, 1/3, 2/3, 1) are linear along the
// curve, so the piece over [1/3, 2/3] carries 1/3, 4/9, 5/9, 2/3. Opening
// with unwrapInstead unwraps onto a new point: seven vertices, open, the
// closing segment kept.
TEST(GEO_PrimBezierCurveTest, ExtractCarriesVertexValuesAndOpenCanUnwrap)
{
    BezDetail d;
    const float zero[1] = {0};
    const int off = d.addAttribute("a", 4, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    GEO_PrimBezierCurve *c = makeBez(d, cubic(), {0, 1}, 4);
    for (int i = 0; i < 4; i++)
        *c->getVertex(unsigned(i)).getData().floatAt(off) = float(i) / 3;
    GEO_PrimBezierCurve *m = c->extract(1.0f / 3, 2.0f / 3);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getVertexCount(), 4);
    const float want[4] = {3.0f / 9, 4.0f / 9, 5.0f / 9, 6.0f / 9};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(*m->getVertex(unsigned(i)).getData().floatAt(off), want[i], 1e-6) << i;

    BezDetail e;
    GEO_PrimBezierCurve *r = makeBez(e, cubic(), {0, 1}, 4);
    r->close(1, 0);
    const unsigned points = e.numPoints();
    r->open(1, 1);
    EXPECT_FALSE(r->isClosed());
    ASSERT_EQ(r->getVertexCount(), 7);
    EXPECT_EQ(e.numPoints(), points + 1);
    EXPECT_NE(r->getVertex(6).getPt(), r->getVertex(0).getPt());
    expectPos(r->getVertex(6).getPos(), 0, 0);
    EXPECT_EQ(r->getBasis()->knots(), (std::vector<float>{0, 1, 2}));
}
