// Deleting selected hull edges of Bezier and NURB curves.
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "util/UT_BitArray.h"
#include "util/UT_IntArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gu_edges_test {

UT_BitArray
bitsOf(int size, const std::vector<int> &set)
{
    UT_BitArray b(size);
    for (int e : set)
        b.setBit(e, 1);
    return b;
}

// The point numbers of each curve of the detail, in primitive order.
std::vector<std::vector<int>>
curvePoints(const GU_Detail &d)
{
    std::vector<std::vector<int>> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        std::vector<int> pts;
        for (int k = 0; k < p->getVertexCount(); k++)
            pts.push_back(int(p->getVertex(unsigned(k)).getPt()->getNum()));
        out.push_back(pts);
    }
    return out;
}

std::vector<int>
range(int a, int b)
{
    std::vector<int> r;
    for (int i = a; i <= b; i++)
        r.push_back(i);
    return r;
}

struct EdgeCase {
    const char *name;
    int vertices, closed;
    std::vector<int> selected;
    int result;
    std::vector<std::vector<int>> curves; // point numbers of every curve after
    bool marksNegated;                    // some marks turned negative
};

// Points along a wave so every curve has a shape.
template <typename Curve>
void
placeWave(Curve *c)
{
    for (int i = 0; i < c->getVertexCount(); i++)
        c->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(float(i), float((i * 7) % 3), 0.0f, 1.0f));
}

// With span > 0 (a Bezier curve of span edges a span) every mark is also
// checked edge by edge: it turns negative exactly when some edges but not
// all are selected and its own span is not wholly selected, the unselected
// edges of such a span too.
template <typename Make>
void
runEdgeTable(const std::vector<EdgeCase> &cases, Make make, int span = 0)
{
    for (const EdgeCase &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        auto *c = make(d, k.vertices, k.closed);
        ASSERT_NE(c, nullptr);
        placeWave(c);
        int edges = k.closed ? k.vertices : k.vertices - 1;
        UT_IntArray marks;
        for (int e = 0; e < edges; e++)
            marks.append(e + 1);
        EXPECT_EQ(c->deleteEdges(bitsOf(edges, k.selected), &marks), k.result);
        EXPECT_EQ(curvePoints(d), k.curves);
        bool negated = false;
        for (unsigned e = 0; e < marks.count(); e++)
            negated = negated || marks[e] < 0;
        EXPECT_EQ(negated, k.marksNegated);
        if (span > 0) {
            std::vector<bool> sel(size_t(edges), false);
            for (int e : k.selected)
                sel[size_t(e)] = true;
            const bool some = !k.selected.empty() && int(k.selected.size()) < edges;
            for (int e = 0; e < edges; e++) {
                bool whole = true;
                for (int f = e / span * span; f < (e / span + 1) * span && f < edges; f++)
                    whole = whole && sel[size_t(f)];
                EXPECT_EQ(marks[unsigned(e)], some && !whole ? -(e + 1) : e + 1) << "edge " << e;
            }
        }
        // Every curve left is valid for its basis.
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *g = dynamic_cast<const GEO_Curve *>(d.primitive(i));
            ASSERT_NE(g, nullptr);
            EXPECT_TRUE(g->getBasis()->checkValid(g->getVertexCount(), g->getBasis()->getLength(),
                                                  g->isClosed()))
                << i;
        }
    }
}

} // namespace gu_edges_test

using namespace gu_edges_test;

TEST(GU_CurveEdgesTest, BezierWholeSpansOnly)
{
    // Every span not wholly selected has its marks negated, the unselected
    // ones too.
    std::vector<EdgeCase> cases = {
        {"first span of two", 7, 0, {0, 1, 2}, 0, {range(3, 6)}, true},
        {"no span whole", 7, 0, {0, 1}, 0, {range(0, 6)}, true},
        {"middle span of three", 10, 0, {3, 4, 5}, 0, {range(0, 3), range(6, 9)}, true},
        {"last span", 10, 0, {6, 7, 8}, 0, {range(0, 6)}, true},
        {"everything", 7, 0, {0, 1, 2, 3, 4, 5}, -2, {range(0, 6)}, false},
        {"nothing", 7, 0, {}, 0, {range(0, 6)}, false},
        // A closed curve of three spans, the middle one selected: one open
        // curve starting right after it, on the same points.
        {"closed, one span", 9, 1, {3, 4, 5}, 0, {{6, 7, 8, 0, 1, 2, 3}}, true},
        // The first span of a closed curve: the closing edge is the
        // highest selected one, the curve runs from vertex 3 round to 0.
        {"closed, first span", 9, 1, {0, 1, 2}, 0, {{3, 4, 5, 6, 7, 8, 0}}, true},
        // The last and the first span: no turn (edge 8 already closes the
        // curve), the run below it goes from the end, the first span from
        // the front.
        {"closed, last and first span", 9, 1, {0, 1, 2, 6, 7, 8}, 0, {range(3, 6)}, true},
        // Two spans of a closed curve of four apart: the turn puts vertex 9
        // first, the run below the highest selected edge goes from the
        // end, and the span selected in between splits off a piece.
        {"closed, first and third of four", 12, 1, {0, 1, 2, 6, 7, 8}, 0,
         {{9, 10, 11, 0}, range(3, 6)}, true},
        {"two neighbouring middle spans", 13, 0, {3, 4, 5, 6, 7, 8}, 0,
         {range(0, 3), range(9, 12)}, true},
        {"second and fourth of five", 16, 0, {3, 4, 5, 9, 10, 11}, 0,
         {range(0, 3), range(6, 9), range(12, 15)}, true},
    };
    runEdgeTable(
        cases,
        [](GU_Detail &d, int n, int closed) {
            return GU_PrimBezierCurve::build(&d, n, 4, closed, 1);
        },
        3);
}

TEST(GU_CurveEdgesTest, BezierPiecesKeepShapeAndBreakpoints)
{
    GU_Detail d;
    const float zero = 0;
    const int tag = d.addAttribute("tag", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
    const int uv = d.addAttribute("uv", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
    GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, 10, 4, 0, 1);
    placeWave(c);
    *c->getData().floatAt(tag) = 7;
    for (int v = 0; v < c->getVertexCount(); v++)
        *c->getVertex(unsigned(v)).getData().floatAt(uv) = float(10 + v);
    GU_PrimBezierCurve *ref = GU_PrimBezierCurve::build(&d, 10, 4, 0, 1);
    placeWave(ref);
    ASSERT_EQ(c->deleteEdges(bitsOf(9, {3, 4, 5}), nullptr), 0);
    auto *piece = dynamic_cast<GEO_Curve *>(d.primitive(2));
    ASSERT_NE(piece, nullptr);
    // The piece carries the source's primitive values, and its vertices
    // those of source vertices 6..9 on the same points.
    EXPECT_EQ(*piece->getData().floatAt(tag), 7.0f);
    ASSERT_EQ(piece->getVertexCount(), 4);
    for (int v = 0; v < 4; v++) {
        EXPECT_EQ(*piece->getVertex(unsigned(v)).getData().floatAt(uv), float(16 + v)) << v;
        EXPECT_EQ(int(piece->getVertex(unsigned(v)).getPt()->getNum()), 6 + v) << v;
    }
    EXPECT_EQ(piece->getBasis()->knots(), (std::vector<float>{2, 3}));
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 1}));
    for (float u : {2.0f, 2.4f, 3.0f}) {
        UT_Vector4 p, q;
        piece->evaluateAt(u, p);
        ref->evaluateAt(u, q);
        EXPECT_NEAR(p.x(), q.x(), 1e-5f);
        EXPECT_NEAR(p.y(), q.y(), 1e-5f);
    }
}

TEST(GU_CurveEdgesTest, NURBStretches)
{
    std::vector<EdgeCase> cases = {
        {"everything", 6, 0, {0, 1, 2, 3, 4}, -2, {range(0, 5)}, false},
        {"nothing", 6, 0, {}, 0, {range(0, 5)}, false},
        // Edge 3 of 7: two new curves of 4 vertices, this one to delete.
        {"split in two", 8, 0, {3}, -2, {range(0, 7), range(0, 3), range(4, 7)}, false},
        {"stretch too short", 7, 0, {1}, 0, {range(0, 6)}, true},
        {"first edge in place", 6, 0, {0}, 0, {range(1, 5)}, false},
        {"last edge in place", 6, 0, {4}, 0, {range(0, 4)}, false},
        // Closed: the edge becomes the closing one and the curve opens.
        {"closed, edge 0", 8, 1, {0}, 0, {{1, 2, 3, 4, 5, 6, 7, 0}}, false},
        // The runs are counted from edge 0 without wrapping.
        {"closed, edge 1", 8, 1, {1}, 0, {range(0, 7)}, true},
        // The highest selected edge closes the curve and goes with the
        // opening; the selected edge before it takes the last vertex.
        {"closed, edges 3 and 4", 10, 1, {3, 4}, 0, {{5, 6, 7, 8, 9, 0, 1, 2, 3}}, false},
    };
    runEdgeTable(cases, [](GU_Detail &d, int n, int closed) {
        return GU_PrimNURBCurve::build(&d, n, 4, closed, 0, 1);
    });
}

TEST(GU_CurveEdgesTest, NURBPiecesFollowTheCurve)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, 8, 4, 0, 1, 1);
    placeWave(c);
    ASSERT_EQ(c->deleteEdges(bitsOf(7, {3}), nullptr), -2);
    ASSERT_EQ(d.numPrimitives(), 3u);
    // Each piece starts at its first control point (clamped) and the first
    // keeps the source's clamped start.
    for (unsigned i = 1; i < 3; i++) {
        auto *p = dynamic_cast<GEO_Curve *>(d.primitive(i));
        UT_Vector4 s, e;
        p->evaluate(s, 0, 0, 0, 0);
        p->evaluate(e, 1, 0, 0, 0);
        const UT_Vector4 &first = p->getVertex(0).getPos();
        const UT_Vector4 &last = p->getVertex(3).getPos();
        EXPECT_NEAR(s.x(), first.x(), 1e-5f) << i;
        EXPECT_NEAR(e.x(), last.x(), 1e-5f) << i;
    }
}

namespace gu_edges_test {

std::vector<float>
knotsOf(const GEO_Primitive *p)
{
    const GB_Basis *b = static_cast<const GEO_Curve *>(p)->getBasis();
    std::vector<float> k;
    for (int i = 0; b && i < b->getLength(); i++)
        k.push_back(b->getKnot(i));
    return k;
}

TEST(GU_CurveEdgesTest, NURBKnotsOfUnclampedStretches)
{
    // A cubic of 8 vertices without end interpolation, edge 3 selected: the
    // first stretch keeps its open start and is clamped at the cut; the
    // second is clamped at the cut and keeps its open end. Knots left on
    // the clamped value move halfway to the next distinct knot, so that a
    // piece never ends with an empty domain, and keep their order.
    struct Case {
        const char *name;
        std::vector<float> source;
        std::vector<std::vector<float>> knots; // of every curve after
    } cases[] = {
        {"uniform",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
          {0, 1, 2, 3, 4, 4, 4, 4},
          {7, 7, 7, 7, 8, 9, 10, 11}}},
        {"double knot at the cut",
         {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10},
         {{0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10},
          {0, 1, 2, 3, 4, 4, 4, 4},
          {7, 7, 7, 7, 7.5f, 8, 9, 10}}},
        {"triple knot at the cut",
         {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 9},
         {{0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 9},
          {0, 1, 2, 3, 4, 4, 4, 4},
          {7, 7, 7, 7, 7.5f, 7.5f, 8, 9}}},
        {"double knot before the cut",
         {0, 1, 2, 4, 4, 5, 6, 7, 8, 9, 10, 11},
         {{0, 1, 2, 4, 4, 5, 6, 7, 8, 9, 10, 11},
          {0, 1, 2, 3, 4, 4, 4, 4},
          {7, 7, 7, 7, 8, 9, 10, 11}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&d, 8, 4, 0, 0, 1);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->nurb()->getLength(), int(c.source.size()));
        for (int i = 0; i < curve->nurb()->getLength(); i++)
            curve->nurb()->setKnot(i, c.source[size_t(i)]);
        curve->nurb()->computeEndInterpolation();
        EXPECT_EQ(curve->deleteEdges(bitsOf(7, {3}), nullptr), -2);
        ASSERT_EQ(d.numPrimitives(), c.knots.size());
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            EXPECT_EQ(knotsOf(d.primitive(i)), c.knots[i]) << "curve " << i;
    }
}

} // namespace gu_edges_test

TEST(GU_CurveEdgesTest, BezierBreakpointsFollowTheCurvesOwnEdits)
{
    // Order 4 curves on breakpoints 0, 1, 2, ...: removing vertices drops
    // breakpoints from the end, opening drops the closing one, and a new
    // piece takes the breakpoints at its own span positions of the source
    // as the source stands when the piece is made.
    struct Case {
        const char *name;
        int vertices, closed;
        std::vector<int> selected;
        std::vector<std::vector<float>> knots; // of every curve after
    } cases[] = {
        {"first span of two", 7, 0, {0, 1, 2}, {{0, 1}}},
        {"middle span of three", 10, 0, {3, 4, 5}, {{0, 1}, {2, 3}}},
        {"first and third of four", 13, 0, {0, 1, 2, 6, 7, 8}, {{0, 1}, {2, 3}}},
        {"closed, middle of three", 9, 1, {3, 4, 5}, {{0, 1, 2}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, k.vertices, 4, k.closed, 1);
        ASSERT_NE(c, nullptr);
        int edges = k.closed ? k.vertices : k.vertices - 1;
        ASSERT_EQ(c->deleteEdges(bitsOf(edges, k.selected), nullptr), 0);
        std::vector<std::vector<float>> got;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            got.push_back(knotsOf(d.primitive(i)));
        EXPECT_EQ(got, k.knots);
    }
}

TEST(GU_CurveEdgesTest, NURBTrimmedEndsStayClamped)
{
    // A cubic of 6 vertices clamped at one end only (so it does not count
    // as end-interpolating): trimming the selected end edge keeps that end
    // clamped, so the curve still starts (ends) on its new end vertex. The
    // other, unclamped end is left as it was.
    struct Case {
        const char *name;
        std::vector<float> knots;
        int edge;
        bool atStart;
    } cases[] = {
        {"clamped start, first edge", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, 0, true},
        {"clamped end, last edge", {0, 1, 2, 3, 4, 5, 6, 6, 6, 6}, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&d, 6, 4, 0, 0, 1);
        ASSERT_NE(curve, nullptr);
        placeWave(curve);
        ASSERT_EQ(curve->nurb()->getLength(), int(c.knots.size()));
        for (int i = 0; i < curve->nurb()->getLength(); i++)
            curve->nurb()->setKnot(i, c.knots[size_t(i)]);
        curve->nurb()->computeEndInterpolation();
        ASSERT_EQ(curve->nurb()->getEndInterpolation(), 0);
        EXPECT_EQ(curve->deleteEdges(bitsOf(5, {c.edge}), nullptr), 0);
        ASSERT_EQ(curve->getVertexCount(), 5);
        std::vector<float> k = knotsOf(curve);
        // The k - 1 outer knots of the trimmed end sit on the end of the
        // valid interval again.
        if (c.atStart) {
            EXPECT_EQ(k[0], k[3]);
            EXPECT_EQ(k[1], k[3]);
            EXPECT_EQ(k[2], k[3]);
        } else {
            size_t n = k.size();
            EXPECT_EQ(k[n - 1], k[n - 4]);
            EXPECT_EQ(k[n - 2], k[n - 4]);
            EXPECT_EQ(k[n - 3], k[n - 4]);
        }
        UT_Vector4 p;
        curve->evaluate(p, c.atStart ? 0.0f : 1.0f, 0, 0, 0);
        const UT_Vector4 &v = curve->getVertex(c.atStart ? 0u : 4u).getPos();
        EXPECT_NEAR(p.x(), v.x(), 1e-5f);
        EXPECT_NEAR(p.y(), v.y(), 1e-5f);
    }
}
