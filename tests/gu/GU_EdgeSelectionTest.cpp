#include "gu/select/GU_EdgeSelection.h"

#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimSphere.h"

#include "GQ_TestMeshes.h"
#include "GU_SelectionStreams.h"
#include "geo/GEO_Hull.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/GU_Cap.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_SkinParms.h"
#include "util/UT_BitArray.h"
#include "util/UT_IntArray.h"

#include <gtest/gtest.h>
#include <set>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <sstream>

namespace edgetest {

using Pair = std::pair<int, int>;

// The selected edges as point-number pairs, lower number first, sorted.
inline std::vector<Pair>
edgesOf(const GU_EdgeSelection &s)
{
    std::vector<Pair> out;
    for (GEO_Edge *e = s.head(); e; e = GU_EdgeSelection::following(e)) {
        int a = e->p0() ? e->p0()->getNum() : -1, b = e->p1() ? e->p1()->getNum() : -1;
        out.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Edge pick records: (bits, primitive, a, b).
inline std::vector<int>
edgeRecords(const std::vector<std::array<int, 3>> &recs)
{
    std::vector<int> out;
    for (const auto &r : recs) {
        out.push_back(4);
        out.push_back(GU_PICK_EDGE);
        out.push_back(r[0]);
        out.push_back(r[1]);
        out.push_back(r[2]);
    }
    return out;
}

} // namespace edgetest

using namespace edgetest;

TEST(GU_EdgeSelectionTest, PickingByModeOnAGrid)
{
    struct Case {
        const char *name;
        std::vector<Pair> before;
        int mode;
        std::vector<std::array<int, 3>> picked;
        int changed;
        std::vector<Pair> after;
        // The edge first answers: the first one added (when adding, also
        // the first one found); none is {-1, -1}.
        Pair first;
    } cases[] = {
        {"add", {}, GU_MODE_ADD, {{0, 0, 1}, {0, 1, 5}}, 1, {{0, 1}, {1, 5}}, {0, 1}},
        {"add selected reversed", {{0, 1}}, GU_MODE_ADD, {{0, 1, 0}}, 0, {{0, 1}}, {0, 1}},
        // An edge named twice in one buffer toggles once.
        {"toggle twice named", {{4, 5}}, GU_MODE_TOGGLE, {{0, 0, 1}, {0, 1, 0}, {0, 5, 4}}, 1,
         {{0, 1}}, {0, 1}},
        {"remove", {{0, 1}, {1, 5}}, GU_MODE_REMOVE, {{0, 5, 1}, {0, 2, 3}}, 1, {{0, 1}},
         {-1, -1}},
        {"replace", {{0, 1}, {1, 5}}, GU_MODE_REPLACE, {{4, 5, 6}, {4, 6, 10}}, 1,
         {{5, 6}, {6, 10}}, {5, 6}},
        {"bad records", {{0, 1}}, GU_MODE_REPLACE, {{9, 5, 6}, {0, 5, 99}, {-1, 1, 2}}, 0,
         {{0, 1}}, {-1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        gqtest::grid(d, 3);
        GU_EdgeSelection s(&d, "selectedEdges");
        for (const Pair &p : c.before)
            s.select(GEO_Edge(d.point(unsigned(p.first)), d.point(unsigned(p.second))), 0);
        std::vector<int> buf = edgeRecords(c.picked);
        GU_PickElement first;
        EXPECT_EQ(s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), int(c.picked.size())},
                                 first, c.mode, nullptr, nullptr),
                  c.changed);
        EXPECT_EQ(edgesOf(s), c.after);
        const GEO_Edge *e = first.edge;
        int a = e && e->p0() ? e->p0()->getNum() : -1, b = e && e->p1() ? e->p1()->getNum() : -1;
        EXPECT_EQ(Pair(std::min(a, b), std::max(a, b)), c.first);
        // The answer is a node of the list, not a copy.
        EXPECT_TRUE(!e || s.findEdge(*e) == e);
    }
}

TEST(GU_EdgeSelectionTest, ElementFormsSelectEachEdgeOnce)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 3);
    GU_EdgeSelection s(&d, "e");
    EXPECT_EQ(s.select(GEO_Edge(p[0], p[1]), 0), 1);
    EXPECT_EQ(s.select(GEO_Edge(p[1], p[0]), 0), 0);
    EXPECT_EQ(s.entries(), 1);
    EXPECT_EQ(s.select(d.primitive(0), 0), 1);
    EXPECT_EQ(s.entries(), 4);
    s.clear();
    // An inner point: the four edges that end at it, shared ones once.
    EXPECT_EQ(s.select(p[5], 0), 1);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{1, 5}, {4, 5}, {5, 6}, {5, 9}}));
    EXPECT_EQ(s.deselect(p[5], 0), 1);
    EXPECT_EQ(s.entries(), 0);
}

TEST(GU_EdgeSelectionTest, ToggleAllResizeAndStepping)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    gqtest::poly(d, p, {0, 1, 2});
    GU_EdgeSelection s(&d, "e");
    GU_PickElement first;
    // Nothing selected: the first edge of the first primitive.
    s.selectNext(first, GU_MODE_ADD, 0, 0);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 1}}));
    EXPECT_EQ(s.toggleAll(), 1);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 2}, {1, 2}}));
    s.clear();
    s.selectNext(first, GU_MODE_ADD, 0, 0);
    s.selectNext(first, GU_MODE_ADD, 0, 0);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 1}, {1, 2}}));
    s.selectNext(first, GU_MODE_REPLACE, 0, 0);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 2}}));

    EXPECT_EQ(s.resize(3), 1);
    EXPECT_EQ(s.entries(), 3);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{-1, -1}, {-1, -1}, {0, 2}}));
    EXPECT_EQ(s.resize(1), 3);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 2}}));
}

// What a pick buffer finds: the selected node of a selected edge, or for an
// edge not selected a placeholder that holds no points; with nothing found,
// the placeholder still stands for "something else is under the pointer"
// when the buffer's record count differs from the number of selected edges.
TEST(GU_EdgeSelectionTest, FindPickedAnswersNodesAndAnEmptyPlaceholder)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_EdgeSelection s(&d, "e");
    ASSERT_EQ(s.select(GEO_Edge(d.point(0), d.point(1)), 0), 1);
    GEO_Edge *selected = s.head();
    enum Answer { NONE, SELECTED, PLACEHOLDER };
    struct Case {
        const char *name;
        std::vector<std::array<int, 3>> recs;
        int selectedOnly;
        Answer want;
        int wantBits; // -1: left as it was
    } cases[] = {
        {"unselected edge", {{0, 5, 6}}, 0, PLACEHOLDER, GU_PICK_EDGE},
        {"selected edge passed over, then an unselected one", {{0, 1, 0}, {0, 5, 6}}, 0,
         PLACEHOLDER, GU_PICK_EDGE},
        {"selected edge, selected only", {{0, 5, 6}, {0, 1, 0}}, 1, SELECTED, GU_PICK_EDGE},
        {"unselected edge, selected only", {{0, 5, 6}}, 1, NONE, -1},
        // One record, one selected edge: nothing else is under the pointer.
        {"only the selected edge", {{0, 0, 1}}, 0, NONE, -1},
        {"the selected edge twice", {{0, 0, 1}, {0, 1, 0}}, 0, PLACEHOLDER, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> recs = edgeRecords(c.recs);
        int bits = -1;
        GEO_Edge *got =
            s.findPicked(GU_PickBuffer{recs.data(), int(recs.size()), int(c.recs.size())},
                         c.selectedOnly, &bits, nullptr)
                .edge;
        EXPECT_EQ(bits, c.wantBits);
        switch (c.want) {
        case NONE:
            EXPECT_EQ(got, nullptr);
            break;
        case SELECTED:
            EXPECT_EQ(got, selected);
            break;
        case PLACEHOLDER:
            ASSERT_NE(got, nullptr);
            EXPECT_NE(got, selected);
            EXPECT_EQ(got->p0(), nullptr);
            EXPECT_EQ(got->p1(), nullptr);
            break;
        }
    }
    EXPECT_EQ(s.entries(), 1);
}

TEST(GU_EdgeSelectionTest, LoadsTextAndBinaryAndChecksPointNumbers)
{
    struct Case {
        const char *name;
        int count;
        std::vector<std::vector<int>> recs;
        int result;
        std::vector<Pair> after;
    } cases[] = {
        {"two", 2, {{0, 1}, {5, 6}}, 0, {{0, 1}, {5, 6}}},
        {"one of two", 2, {{0, 1}}, -1, {{0, 1}}},
        {"past the points", 2, {{0, 1}, {5, 16}}, -1, {{0, 1}}},
    };
    for (const Case &c : cases)
        for (int binary = 0; binary < 2; binary++) {
            SCOPED_TRACE(testing::Message() << c.name << (binary ? " binary" : " text"));
            GU_Detail d;
            gqtest::grid(d, 3);
            GU_EdgeSelection s(&d, "e");
            std::istringstream is(selstream::records(binary, c.count, c.recs));
            EXPECT_EQ(s.load(is, binary), c.result);
            EXPECT_EQ(edgesOf(s), c.after);
            EXPECT_EQ(s.findPointGroup()->entries(), int(c.after.size()) * 2);
        }
}

TEST(GU_EdgeSelectionTest, CloneUsesThePointsOfTheOtherDetail)
{
    GU_Detail d, other;
    gqtest::grid(d, 1);
    gqtest::grid(other, 1);
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(d.point(1), d.point(3)), 0);
    auto c = s.clone(other);
    auto *e = static_cast<GU_EdgeSelection *>(c.get());
    ASSERT_EQ(e->entries(), 1);
    EXPECT_EQ(e->head()->p0(), other.point(1));
}

// -- Editing ------------------------------------------------------------------

TEST(GU_EdgeSelectionTest, DeletingTheSharedEdgeMergesTwoTriangles)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    gqtest::poly(d, p, {0, 1, 2});
    gqtest::poly(d, p, {0, 2, 3});
    float def = 0;
    int off = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, &def, GEO_PRIMITIVE_DICT);
    *d.primitive(0)->getData().floatAt(off) = 2.0f;
    *d.primitive(1)->getData().floatAt(off) = 4.0f;
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[2], p[0]), 0);
    EXPECT_EQ(s.deleteSelected(), 0);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *quad = static_cast<GEO_PrimPoly *>(d.primitive(0));
    EXPECT_TRUE(quad->isClosed());
    ASSERT_EQ(quad->getVertexCount(), 4);
    // The four corners once each, around the square.
    std::vector<int> around;
    for (int i = 0; i < 4; i++)
        around.push_back(quad->getVertex(unsigned(i)).getPt()->getNum());
    std::vector<int> sorted = around;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, std::vector<int>({0, 1, 2, 3}));
    for (int i = 0; i < 4; i++) {
        const UT_Vector4 &a = quad->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &b = quad->getVertex(unsigned((i + 1) % 4)).getPos();
        EXPECT_NEAR(std::fabs(a.x() - b.x()) + std::fabs(a.y() - b.y()), 1.0f, 1e-6);
    }
    EXPECT_FLOAT_EQ(*quad->getData().floatAt(off), 3.0f);
    EXPECT_EQ(s.entries(), 0);
    EXPECT_EQ(d.numPoints(), 4u);
}

// A polygon that holds both points of the edge but not as one of its sides
// does not own the edge: the two triangles that share it merge, and that
// polygon, numbered between them, stays as it was. Pairing by "holds both
// points" would take a quad whose diagonal the edge is, and merge it
// across that diagonal into a wrong polygon.
// Three triangles around a centre point, their three spokes selected so
// that the pair of the first two triangles dissolves first: the other two
// pair entries then name the same two polygons and dissolve as one, the
// result being the outer triangle with the centre point gone.
TEST(GU_EdgeSelectionTest, PairEntriesNamingTheSamePolygonsDissolveTogether)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 0.7f, 0}});
    gqtest::poly(d, p, {0, 1, 3});
    gqtest::poly(d, p, {1, 2, 3});
    gqtest::poly(d, p, {2, 0, 3});
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[3]), 0);
    s.select(GEO_Edge(p[2], p[3]), 0);
    s.select(GEO_Edge(p[1], p[3]), 0);
    EXPECT_EQ(s.deleteSelected(), 0);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *outer = static_cast<GEO_PrimPoly *>(d.primitive(0));
    EXPECT_TRUE(outer->isClosed());
    ASSERT_EQ(outer->getVertexCount(), 3);
    EXPECT_EQ(d.numPoints(), 3u);
    std::set<std::pair<float, float>> corners;
    for (int k = 0; k < 3; k++) {
        const UT_Vector4 &q = outer->getVertex(unsigned(k)).getPos();
        corners.insert({q.x(), q.y()});
    }
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0, 0}, {2, 0}, {1, 2}}));
}

// Pairing takes the first two polygons that use both points of the edge.
// The quad in the middle uses points 0 and 2 but not as a side: paired with
// the first triangle it would have nothing to dissolve, and the second
// triangle, which does share the side, would only be opened. So only the
// polygons holding the edge as a side are paired.
TEST(GU_EdgeSelectionTest, APolygonWithoutTheSideIsNotPartOfThePair)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {1, -1, 1}, {-1, 1, 1}});
    gqtest::poly(d, p, {0, 1, 2});
    gqtest::poly(d, p, {0, 4, 2, 5});
    gqtest::poly(d, p, {0, 2, 3});
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[2]), 0);
    EXPECT_EQ(s.deleteSelected(), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    std::vector<std::vector<int>> got;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        auto *poly = static_cast<GEO_PrimPoly *>(d.primitive(i));
        EXPECT_TRUE(poly->isClosed()) << i;
        std::vector<int> pts;
        for (int k = 0; k < poly->getVertexCount(); k++)
            pts.push_back(poly->getVertex(unsigned(k)).getPt()->getNum());
        got.push_back(pts);
    }
    // The merged quad (in the first triangle's place) runs around the
    // square's four corners; the bystander keeps its outline.
    std::vector<int> quad = got[0];
    std::sort(quad.begin(), quad.end());
    EXPECT_EQ(quad, std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(got[1], std::vector<int>({0, 4, 2, 5}));
    EXPECT_EQ(d.numPoints(), 6u);
}

TEST(GU_EdgeSelectionTest, DeletingSidesOfALoneQuad)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 1);
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[1]), 0);
    EXPECT_EQ(s.deleteSelected(), 0);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *open = static_cast<GEO_PrimPoly *>(d.primitive(0));
    EXPECT_FALSE(open->isClosed());
    EXPECT_EQ(open->getVertexCount(), 4);

    GU_Detail d2;
    gqtest::grid(d2, 1);
    GU_EdgeSelection all(&d2, "e");
    all.select(d2.primitive(0), 0);
    EXPECT_EQ(all.deleteSelected(), 0);
    EXPECT_EQ(d2.numPrimitives(), 0u);
    EXPECT_EQ(d2.numPoints(), 0u);
    EXPECT_EQ(all.deleteSelected(), -1);
}

// Deleting many sides of polygons of many sides costs about their count:
// each side is matched to the selection by its points, the runs of shared
// sides are found through the points they share, and a polygon's sides are
// not looked for along all of it once per selected side. Work that grows
// with the square of the count takes many times the bound on these rings;
// the bound is ample for a build with sanitizers.
TEST(GU_EdgeSelectionTest, DeletingManySidesOfLargePolygonsStaysFast)
{
    const int n = 200000, half = n / 2;
    auto ring = [&](GU_Detail &d) {
        std::vector<UT_Vector3> pos;
        for (int k = 0; k < n; k++) {
            const double a = 2.0 * M_PI * k / n;
            pos.emplace_back(float(std::cos(a)), float(std::sin(a)), 0.0f);
        }
        std::vector<int> idx(static_cast<size_t>(n));
        for (int k = 0; k < n; k++)
            idx[size_t(k)] = k;
        return std::make_pair(gqtest::addPoints(d, pos), idx);
    };
    struct Case {
        const char *what;
        bool twoSided; // a second polygon over the same points, reversed
        int selected;  // sides 0 .. selected - 1, the last first
        unsigned prims, points;
        int vertices; // of the one polygon left, -1 when none is left
    };
    const Case cases[] = {
        // Sides 0 .. half - 1 of a closed ring go: an open run from vertex
        // half round to vertex 0, the points between gone.
        {"half of one ring", false, half, 1, unsigned(n - half + 1), n - half + 1},
        // Every side is shared by the two: both polygons are used up.
        {"all of a two-sided ring", true, n, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto [p, idx] = ring(d);
        gqtest::poly(d, p, idx);
        if (c.twoSided) {
            std::reverse(idx.begin(), idx.end());
            gqtest::poly(d, p, idx);
        }
        GU_EdgeSelection s(&d, "e");
        for (int k = c.selected; k-- > 0;)
            s.select(GEO_Edge(p[size_t(k)], p[size_t((k + 1) % n)]), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.deleteSelected(), 0);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 5.0);
        EXPECT_EQ(d.numPrimitives(), c.prims);
        EXPECT_EQ(d.numPoints(), c.points);
        if (c.vertices >= 0 && d.numPrimitives() == 1) {
            auto *left = static_cast<GEO_PrimPoly *>(d.primitive(0));
            EXPECT_FALSE(left->isClosed());
            EXPECT_EQ(left->getVertexCount(), c.vertices);
        }
    }
}

// Curves remove the selected hull edges through their own edge deletion:
// the middle hull edge of an open cubic NURB curve with 9 hull edges leaves
// two curves of 4 hull edges; a Bezier curve gives up a whole span only.
TEST(GU_EdgeSelectionTest, DeletingHullEdgesOfCurves)
{
    GU_Detail d;
    GU_PrimNURBCurve *nurb = GU_PrimNURBCurve::build(&d, 10, 4, 0, 1, 1);
    ASSERT_NE(nurb, nullptr);
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(nurb->getVertex(4).getPt(), nurb->getVertex(5).getPt()), 0);
    EXPECT_EQ(s.deleteSelected(), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    for (unsigned i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.primitive(i)->getTypeId(), unsigned(GEOPRIMNURBCURVE));
        EXPECT_EQ(d.primitive(i)->getVertexCount(), 5);
    }

    GU_Detail b;
    GU_PrimBezierCurve *bez = GU_PrimBezierCurve::build(&b, 7, 4, 0, 1);
    ASSERT_NE(bez, nullptr);
    GU_EdgeSelection e(&b, "e");
    // One edge of the first span: the span stays and so does the curve,
    // and the edge, still there, stays selected.
    e.select(GEO_Edge(bez->getVertex(0).getPt(), bez->getVertex(1).getPt()), 0);
    EXPECT_EQ(e.deleteSelected(), 0);
    ASSERT_EQ(b.numPrimitives(), 1u);
    EXPECT_EQ(b.primitive(0)->getVertexCount(), 7);
    ASSERT_EQ(e.entries(), 1);
    EXPECT_TRUE(*e.head() == GEO_Edge(bez->getVertex(0).getPt(), bez->getVertex(1).getPt()));
    // The whole first span and one edge of the second: the second span is
    // left, its edge still selected.
    GEO_Point *kept0 = bez->getVertex(4).getPt(), *kept1 = bez->getVertex(5).getPt();
    for (unsigned v = 0; v < 3; v++)
        e.select(GEO_Edge(bez->getVertex(v).getPt(), bez->getVertex(v + 1).getPt()), 0);
    e.select(GEO_Edge(kept0, kept1), 0);
    EXPECT_EQ(e.deleteSelected(), 0);
    ASSERT_EQ(b.numPrimitives(), 1u);
    EXPECT_EQ(b.primitive(0)->getVertexCount(), 4);
    ASSERT_EQ(e.entries(), 1);
    EXPECT_TRUE(*e.head() == GEO_Edge(kept0, kept1));
}

// A curve whose ends come to the same point after its edges are deleted is
// closed, tracing the same shape as the open curve it was.
TEST(GU_EdgeSelectionTest, CurvesWhoseEndsMeetAreClosedAgain)
{
    struct Case {
        const char *what;
        unsigned type;
        int vertices, order, loopEnd;   // vertex loopEnd is put on vertex 0's point
        int firstDeleted;               // the edges from here to the end go
        int closedVertices;
    } cases[] = {
        {"NURB, order 4", GEOPRIMNURBCURVE, 7, 4, 5, 5, 5},
        {"NURB, order 2", GEOPRIMNURBCURVE, 6, 2, 4, 4, 4},
        {"Bezier, order 4", GEOPRIMBEZCURVE, 10, 4, 6, 6, 6},
        {"Bezier, order 2", GEOPRIMBEZCURVE, 5, 2, 3, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same curve twice: one edited through the selection, the other
        // only trimmed by the curve's own edge deletion, as the reference.
        GU_Detail d[2];
        GEO_Face *curve[2];
        for (int k = 0; k < 2; k++) {
            if (c.type == GEOPRIMNURBCURVE)
                curve[k] = GU_PrimNURBCurve::build(&d[k], c.vertices, c.order, 0, 1, 1);
            else
                curve[k] = GU_PrimBezierCurve::build(&d[k], c.vertices, c.order, 0, 1);
            ASSERT_NE(curve[k], nullptr);
            for (int v = 0; v < c.vertices; v++) {
                float a = 6.2831853f * float(v) / float(c.loopEnd);
                curve[k]->getVertex(unsigned(v)).getPt()->setPos(
                    UT_Vector4(std::cos(a) + 0.1f * float(v), std::sin(a), 0.3f * float(v % 2), 1));
            }
            curve[k]->getVertex(unsigned(c.loopEnd)).setPt(curve[k]->getVertex(0).getPt());
            d[k].removeUnusedPoints();
        }
        GU_EdgeSelection s(&d[0], "e");
        for (int v = c.firstDeleted; v + 1 < c.vertices; v++)
            s.select(GEO_Edge(curve[0]->getVertex(unsigned(v)).getPt(),
                              curve[0]->getVertex(unsigned(v + 1)).getPt()),
                     0);
        ASSERT_EQ(s.deleteSelected(), 0);
        ASSERT_EQ(d[0].numPrimitives(), 1u);
        auto *closed = static_cast<GEO_Face *>(d[0].primitive(0));
        EXPECT_TRUE(closed->isClosed());
        EXPECT_EQ(closed->getVertexCount(), c.closedVertices);

        UT_BitArray marks;
        marks.resize(c.vertices - 1);
        for (int v = c.firstDeleted; v + 1 < c.vertices; v++)
            marks.setBit(v, 1);
        UT_IntArray sideMarks;
        for (int v = 0; v + 1 < c.vertices; v++)
            sideMarks.append(marks.getBit(v) ? v + 1 : 0);
        int r = c.type == GEOPRIMNURBCURVE
                    ? static_cast<GU_PrimNURBCurve *>(curve[1])->deleteEdges(marks, &sideMarks)
                    : static_cast<GU_PrimBezierCurve *>(curve[1])->deleteEdges(marks, &sideMarks);
        ASSERT_EQ(r, 0);
        ASSERT_FALSE(curve[1]->isClosed());
        ASSERT_EQ(curve[1]->getVertexCount(), c.closedVertices + 1);
        // Every point of the closed curve lies on the open one and back.
        const int n = 400;
        std::vector<UT_Vector4> a(n + 1), b(n + 1);
        for (int i = 0; i <= n; i++) {
            closed->evaluate(a[size_t(i)], float(i) / n, 0, 0, 0);
            curve[1]->evaluate(b[size_t(i)], float(i) / n, 0, 0, 0);
        }
        auto farthest = [](const std::vector<UT_Vector4> &p, const std::vector<UT_Vector4> &q) {
            float worst = 0;
            for (const UT_Vector4 &x : p) {
                float best = 1e30f;
                for (const UT_Vector4 &y : q) {
                    float dx = x.x() - y.x(), dy = x.y() - y.y(), dz = x.z() - y.z();
                    best = std::min(best, dx * dx + dy * dy + dz * dz);
                }
                worst = std::max(worst, best);
            }
            return std::sqrt(worst);
        };
        EXPECT_LT(farthest(a, b), 1e-4f);
        EXPECT_LT(farthest(b, a), 1e-4f);
    }
}

namespace edgetest {

// Selects the edges of hull row r (alongRows) or column r, the closing edge
// of a wrapped line included.
inline void
selectHullLine(GU_EdgeSelection &s, GEO_Hull &h, int alongRows, int r)
{
    int n = int(alongRows ? h.getNumCols() : h.getNumRows());
    int wrapped = alongRows ? h.isWrappedU() : h.isWrappedV();
    for (int i = 0; i + 1 < n + wrapped; i++) {
        int j = (i + 1) % n;
        GEO_Point *a = alongRows ? h(unsigned(r), unsigned(i)).getPt() : h(unsigned(i), unsigned(r)).getPt();
        GEO_Point *b = alongRows ? h(unsigned(r), unsigned(j)).getPt() : h(unsigned(j), unsigned(r)).getPt();
        s.select(GEO_Edge(a, b), 0);
    }
}

} // namespace edgetest

// Deleting the equator's edges of the exact spheres leaves two hemispheres
// that are still exact: the equator is a knot line of full multiplicity.
// The cut answers -2, so the sphere goes and only its halves stay; keeping
// -2 for "as many marked edges as vertices" would leave the whole sphere
// beside its two halves (three primitives).
TEST(GU_EdgeSelectionTest, DeletingASplineSphereEquatorLeavesTwoHemispheres)
{
    for (int type : {GEOPRIMNURBSURF, GEOPRIMBEZSURF}) {
        SCOPED_TRACE(type == GEOPRIMNURBSURF ? "NURB" : "Bezier");
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        auto *sphere = dynamic_cast<GEO_Hull *>(GU_PrimSphere::build(parms, type));
        ASSERT_NE(sphere, nullptr);
        ASSERT_EQ(sphere->getNumRows(), 5u);
        GU_EdgeSelection s(&d, "e");
        selectHullLine(s, *sphere, 1, 2);
        ASSERT_EQ(s.deleteSelected(), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        // The sphere's 40 points and one new equator of 8.
        EXPECT_EQ(d.numPoints(), 48u);
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            auto *h = dynamic_cast<GEO_Hull *>(d.primitive(i));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->getTypeId(), unsigned(type));
            EXPECT_EQ(h->getNumRows(), 3u);
            EXPECT_EQ(h->getNumCols(), 9u);
            EXPECT_FALSE(h->isWrappedU());
            float worst = 0, zmin = 2, zmax = -2;
            for (int a = 0; a < 50; a++)
                for (int b = 0; b < 50; b++) {
                    UT_Vector4 p;
                    h->evaluate(p, float(a) / 49, float(b) / 49, 0, 0);
                    float r = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
                    worst = std::max(worst, std::fabs(r - 1.0f));
                    zmin = std::min(zmin, p.z());
                    zmax = std::max(zmax, p.z());
                }
            EXPECT_LT(worst, 1e-5f);
            // The first piece is the upper half, the second the lower.
            EXPECT_NEAR(i == 0 ? zmin : zmax, 0.0f, 1e-5);
            EXPECT_NEAR(i == 0 ? zmax : zmin, i == 0 ? 1.0f : -1.0f, 1e-5);
        }
    }
}

TEST(GU_EdgeSelectionTest, DeletingHullLinesOfOpenSplineSurfaces)
{
    // A Bezier surface of two spans each way cut along its middle row of
    // control points: each piece is one span and traces its half exactly.
    {
        GU_Detail d;
        GU_PrimBezierMesh *bez = GU_PrimBezierMesh::build(&d, 7, 7, 4, 4, 0, 0, 4, 1);
        ASSERT_NE(bez, nullptr);
        for (unsigned r = 0; r < 7; r++)
            for (unsigned c = 0; c < 7; c++)
                (*bez)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r),
                                                        std::sin(float(r * 7 + c)), 1));
        GU_Detail ref;
        ref.copy(d);
        auto *whole = dynamic_cast<GEO_Hull *>(ref.primitive(0));
        GU_EdgeSelection s(&d, "e");
        selectHullLine(s, *bez, 1, 3);
        ASSERT_EQ(s.deleteSelected(), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            auto *h = dynamic_cast<GEO_SplineSurface *>(d.primitive(i));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->getNumRows(), 4u);
            EXPECT_EQ(h->getVOrder(), 4);
            float worst = 0;
            for (int a = 0; a <= 10; a++)
                for (int b = 0; b <= 10; b++) {
                    UT_Vector4 p, q;
                    h->evaluate(p, float(a) / 10, float(b) / 10, 0, 0);
                    whole->evaluate(q, float(a) / 10, 0.5f * (float(i) + float(b) / 10), 0, 0);
                    worst = std::max({worst, std::fabs(p.x() - q.x()), std::fabs(p.y() - q.y()),
                                      std::fabs(p.z() - q.z())});
                }
            EXPECT_LT(worst, 1e-5f);
        }
    }
    // NURB surfaces cut along a column: pieces of at least the order keep
    // their stretch of knots, clamped so that they end on the cut line's
    // vertices; shorter ones drop to the order their columns allow.
    struct Case {
        int cols, cut, uOrder0, uOrder1;
    } cases[] = {{9, 4, 4, 4}, {5, 2, 3, 3}, {7, 2, 3, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE("columns " + std::to_string(c.cols) + " cut at " + std::to_string(c.cut));
        GU_Detail d;
        GU_PrimNURBMesh *nurb = GU_PrimNURBMesh::build(&d, 6, c.cols, 4, 4, 0, 0, 1, 1, 4, 1);
        ASSERT_NE(nurb, nullptr);
        for (unsigned r = 0; r < 6; r++)
            for (unsigned k = 0; k < unsigned(c.cols); k++)
                (*nurb)(r, k).getPt()->setPos(UT_Vector4(float(k), float(r),
                                                         0.5f * std::cos(float(r + 2 * k)), 1));
        const UT_Vector4 first = (*nurb)(0, 0).getPos();
        const UT_Vector4 onCut = (*nurb)(0, unsigned(c.cut)).getPos();
        const UT_Vector4 last = (*nurb)(5, unsigned(c.cols - 1)).getPos();
        GU_EdgeSelection s(&d, "e");
        selectHullLine(s, *nurb, 0, c.cut);
        ASSERT_EQ(s.deleteSelected(), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        const int orders[2] = {c.uOrder0, c.uOrder1};
        const int cols[2] = {c.cut + 1, c.cols - c.cut};
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            auto *h = dynamic_cast<GEO_SplineSurface *>(d.primitive(i));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->getTypeId(), unsigned(GEOPRIMNURBSURF));
            EXPECT_EQ(h->getNumRows(), 6u);
            EXPECT_EQ(int(h->getNumCols()), cols[i]);
            EXPECT_EQ(h->getUOrder(), orders[i]);
            EXPECT_EQ(h->getVOrder(), 4);
        }
        auto expectAt = [&](unsigned prim, float u, float v, const UT_Vector4 &want) {
            UT_Vector4 p;
            d.primitive(prim)->evaluate(p, u, v, 0, 0);
            EXPECT_NEAR(p.x(), want.x(), 1e-5);
            EXPECT_NEAR(p.y(), want.y(), 1e-5);
            EXPECT_NEAR(p.z(), want.z(), 1e-5);
        };
        expectAt(0, 0, 0, first);
        expectAt(0, 1, 0, onCut);
        expectAt(1, 0, 0, onCut);
        expectAt(1, 1, 1, last);
    }
    // One inner edge cuts nothing: the surface stays whole and closed, and
    // the deletion reports the failure.
    {
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        auto *sphere = dynamic_cast<GEO_Hull *>(GU_PrimSphere::build(parms, GEOPRIMNURBSURF));
        ASSERT_NE(sphere, nullptr);
        GU_EdgeSelection s(&d, "e");
        s.select(GEO_Edge((*sphere)(2, 1).getPt(), (*sphere)(2, 2).getPt()), 0);
        EXPECT_EQ(s.deleteSelected(), -1);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0), sphere);
        EXPECT_TRUE(sphere->isWrappedU());
        EXPECT_EQ(sphere->getNumCols(), 8u);
        EXPECT_EQ(d.numPoints(), 40u);
    }
}

TEST(GU_EdgeSelectionTest, CopiesBecomeTheSelection)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 1);
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[1]), 0);
    s.select(GEO_Edge(p[1], p[3]), 0);
    UT_Vector3 up(0, 1, 0);
    EXPECT_EQ(s.copySelected(3, &up, nullptr), 0);
    ASSERT_EQ(d.numPrimitives(), 7u);
    for (unsigned i = 1; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.primitive(i)->getVertexCount(), 2);
        float k = float((i - 1) / 2);
        EXPECT_FLOAT_EQ(d.primitive(i)->getVertex(0).getPos().y(), k);
    }
    EXPECT_EQ(s.entries(), 6);
    for (GEO_Edge *e = s.head(); e; e = GU_EdgeSelection::following(e))
        EXPECT_GE(e->p0()->getNum(), 4);
}

TEST(GU_EdgeSelectionTest, ExtractingATrianglesEdgesGivesOneClosedTriangle)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    gqtest::poly(d, p, {0, 1, 2});
    GU_EdgeSelection s(&d, "e");
    s.select(d.primitive(0), 0);
    std::unique_ptr<GU_Detail> out = s.extractDetail();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->numPrimitives(), 1u);
    EXPECT_TRUE(static_cast<GEO_PrimPoly *>(out->primitive(0))->isClosed());
    EXPECT_EQ(out->primitive(0)->getVertexCount(), 3);
    EXPECT_EQ(out->numPoints(), 3u);
    s.clear();
    EXPECT_EQ(s.extractDetail(), nullptr);
}

// A polygon through point 0 twice (two triangles meeting there): once the
// first triangle's outline has closed it takes no further edge, since the
// rule's "first point is a" would put the other triangle's point in front
// of the closed outline and cut across it. Each loop becomes a triangle.
TEST(GU_EdgeSelectionTest, AClosedExtractedOutlineTakesNoMoreEdges)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}});
    gqtest::poly(d, p, {0, 1, 2, 0, 3, 4});
    GU_EdgeSelection s(&d, "e");
    s.select(d.primitive(0), 0);
    std::unique_ptr<GU_Detail> out = s.extractDetail();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->numPrimitives(), 2u);
    for (unsigned i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(static_cast<GEO_PrimPoly *>(out->primitive(i))->isClosed());
        EXPECT_EQ(out->primitive(i)->getVertexCount(), 3);
    }
}

TEST(GU_EdgeSelectionTest, ExtrusionInsetAndDivisions)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {2, 0, 0}});
    gqtest::poly(d, p, {0, 1}, false);
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[1]), 0);
    GU_SelectionExtrudeParms parms;
    parms.direction.assign(0, 1, 0);
    parms.distance = 1;
    parms.valueD = 1.5f;
    parms.flagG = 1;
    parms.divisions = 1;
    EXPECT_EQ(s.extrude(parms), -1);
    parms.divisions = 2;
    EXPECT_EQ(s.extrude(parms), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    auto *mesh = static_cast<GEO_Hull *>(d.primitive(1));
    // Inset factor 2/3: both far corners meet at the middle, one unit up.
    for (unsigned r = 0; r < 2; r++) {
        EXPECT_NEAR((*mesh)(r, 1).getPos().x(), 1.0f, 1e-5);
        EXPECT_NEAR((*mesh)(r, 1).getPos().y(), 1.0f, 1e-5);
    }
    EXPECT_FLOAT_EQ((*mesh)(1, 0).getPos().x(), 2.0f);
    // A zero inset with the limit on takes factor 1 instead of dividing
    // by zero.
    parms.valueD = 0;
    EXPECT_EQ(s.extrude(parms), 0);
    auto *flat = static_cast<GEO_Hull *>(d.primitive(2));
    EXPECT_FLOAT_EQ((*flat)(1, 1).getPos().x(), 2.0f);
    EXPECT_FLOAT_EQ((*flat)(1, 1).getPos().y(), 1.0f);
}

TEST(GU_EdgeSelectionTest, BuildingAStripTurnsCrosswiseEdges)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[1]), 0);
    s.select(GEO_Edge(p[3], p[2]), 0);
    GEO_Primitive *made = nullptr;
    GU_SkinNetworkParms skin;
    EXPECT_EQ(s.buildSurface(skin, GU_CapParms(), made, nullptr), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTypeId(), unsigned(GEOPRIMMESH));
    GEO_Edge *second = GU_EdgeSelection::following(s.head());
    EXPECT_EQ(second->p0(), p[2]);
    EXPECT_EQ((*static_cast<GEO_Hull *>(made))(1, 0).getPt(), p[2]);
}

// The strip takes the record's surface type and closes across its rows
// when the closed field is 1; it lies on the edges' own points.
TEST(GU_EdgeSelectionTest, BuildingAStripFollowsTheSkinRecord)
{
    for (int closed : {0, 1}) {
        SCOPED_TRACE(closed);
        GU_Detail d;
        auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0},
                                       {1, 2, 0}});
        GU_EdgeSelection s(&d, "e");
        for (int i = 0; i < 3; i++)
            s.select(GEO_Edge(p[size_t(2 * i)], p[size_t(2 * i + 1)]), 0);
        GU_SkinNetworkParms skin;
        skin.surfType = 3;
        skin.vWrap = closed;
        GEO_Primitive *made = nullptr;
        ASSERT_EQ(s.buildSurface(skin, GU_CapParms(), made, nullptr), 0);
        auto *mesh = static_cast<GEO_Hull *>(made);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNumRows(), 3u);
        EXPECT_EQ(mesh->getNumCols(), 2u);
        EXPECT_EQ(mesh->getConnectivity(), 3);
        EXPECT_EQ(mesh->isWrappedV(), closed);
        EXPECT_EQ(mesh->isWrappedU(), 0);
        EXPECT_EQ(d.numPoints(), 6u);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 2; c++)
                EXPECT_EQ((*mesh)(r, c).getPt(), p[2 * r + c]);
    }
}

// With convert to polygons each strip becomes polygons (a 2 x 2 strip one
// quadrilateral) and the working group is gone afterwards; the selection
// stays as it was.
TEST(GU_EdgeSelectionTest, ExtrudedStripsConvertToPolygons)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    gqtest::poly(d, p, {0, 1, 2}, false);
    GU_EdgeSelection s(&d, "e");
    s.select(GEO_Edge(p[0], p[1]), 0);
    s.select(GEO_Edge(p[1], p[2]), 0);
    GU_SelectionExtrudeParms parms;
    parms.direction.assign(0, 0, 1);
    parms.distance = 3;
    parms.valueD = 0.5f;
    parms.divisions = 2;
    parms.convertToPolygons = 1;
    ASSERT_EQ(s.extrude(parms), 0);
    ASSERT_EQ(d.numPrimitives(), 3u);
    for (unsigned i = 1; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.primitive(i)->getTypeId(), unsigned(GEOPRIMPOLY));
        EXPECT_EQ(d.primitive(i)->getVertexCount(), 4);
    }
    EXPECT_EQ(d.primitiveGroups().find("__gu_extrude_newprims__"), nullptr);
    EXPECT_EQ(s.entries(), 2);
    // The first strip's far corners: a + 0.5 x (1, 0, 0) + (0, 0, 3) and
    // b - 0.5 x (1, 0, 0) + (0, 0, 3).
    std::vector<std::vector<float>> corners;
    for (int v = 0; v < 4; v++) {
        const UT_Vector4 &q = d.primitive(1)->getVertex(unsigned(v)).getPos();
        corners.push_back({q.x(), q.y(), q.z()});
    }
    std::sort(corners.begin(), corners.end());
    const std::vector<std::vector<float>> want = {
        {0, 0, 0}, {0.5f, 0, 3}, {1.5f, 0, 3}, {2, 0, 0}};
    EXPECT_EQ(corners, want);
}

TEST(GU_EdgeSelectionTest, AssignFromPointsAndBack)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 3);
    GU_PointSelection pts(&d, "g", 0, "p");
    pts.select(p[0], 0);
    GU_EdgeSelection s(&d, "e");
    s.assignFrom(pts);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 1}, {0, 4}}));
    GU_PointSelection back(&d, "h", 0, "q");
    back.assignFrom(s);
    EXPECT_EQ(back.entries(), 3);
}

TEST(GU_EdgeSelectionTest, SteppingOverAHullOfRowsSkipsItsColumns)
{
    GU_Detail d;
    GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 2, 2, GEO_HULL_ROWS, 0, 0, 1);
    ASSERT_NE(mesh, nullptr);
    GU_EdgeSelection s(&d, "e");
    GU_PickElement first;
    // The row edges (0, 1) and (2, 3); past the last one the step comes
    // back to the first, which is selected already: nothing changes.
    s.selectNext(first, GU_MODE_ADD, 0, 0);
    s.selectNext(first, GU_MODE_ADD, 0, 0);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 1}, {2, 3}}));
    s.selectNext(first, GU_MODE_REPLACE, 0, 0);
    EXPECT_EQ(edgesOf(s), std::vector<Pair>({{0, 1}, {2, 3}}));
}

// Stepping over a closed triangle (points 0-2) and a 2 x 3 mesh of quads
// (points 3-8, rows 3 4 5 and 6 7 8). The order, worked by hand: the
// triangle's (0,1) (1,2) (2,0), then the mesh's row edges (3,4) (4,5)
// (6,7) (7,8), then its column edges (3,6) (4,7) (5,8). selectNext takes
// the edge after the last selected one and selectPrevious the edge before
// the first; past either end they come round to the first (last) edge.
// Removing takes the first (last) selected edge in that order, whatever
// order the edges were selected in.
TEST(GU_EdgeSelectionTest, SteppingForwardsBackwardsAndByMode)
{
    struct Case {
        const char *what;
        std::vector<Pair> selected;
        bool forward;
        int mode, keep;
        std::vector<Pair> want;
    } cases[] = {
        {"previous with nothing selected", {}, false, GU_MODE_ADD, 0, {{5, 8}}},
        {"next after the last selected", {{1, 2}, {4, 5}}, true, GU_MODE_ADD, 0,
         {{1, 2}, {4, 5}, {6, 7}}},
        {"previous before the first selected", {{4, 5}, {1, 2}}, false, GU_MODE_ADD, 0,
         {{0, 1}, {1, 2}, {4, 5}}},
        {"next from the last edge comes round", {{5, 8}}, true, GU_MODE_ADD, 0,
         {{0, 1}, {5, 8}}},
        {"previous from the first edge comes round", {{0, 1}}, false, GU_MODE_ADD, 0,
         {{0, 1}, {5, 8}}},
        {"next into the column edges", {{7, 8}}, true, GU_MODE_ADD, 0, {{3, 6}, {7, 8}}},
        {"replace clears first", {{1, 2}, {4, 5}}, true, GU_MODE_REPLACE, 0, {{6, 7}}},
        {"replace keeping", {{1, 2}, {4, 5}}, true, GU_MODE_REPLACE, 1,
         {{1, 2}, {4, 5}, {6, 7}}},
        {"remove the first in order", {{3, 6}, {6, 7}, {0, 2}}, true, GU_MODE_REMOVE, 0,
         {{3, 6}, {6, 7}}},
        {"remove the last in order", {{3, 6}, {6, 7}, {0, 2}}, false, GU_MODE_REMOVE, 0,
         {{0, 2}, {6, 7}}},
        {"toggle steps nowhere", {{1, 2}}, true, GU_MODE_TOGGLE, 0, {{1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        gqtest::poly(d, p, {0, 1, 2});
        ASSERT_NE(GU_PrimMesh::build(&d, 2, 3, GEO_HULL_QUAD, 0, 0, 1), nullptr);
        ASSERT_EQ(d.numPoints(), 9u);
        GU_EdgeSelection s(&d, "e");
        for (const Pair &e : c.selected)
            ASSERT_EQ(s.select(GEO_Edge(d.point(unsigned(e.first)), d.point(unsigned(e.second))),
                               0),
                      1);
        GU_PickElement first;
        const int r = c.forward ? s.selectNext(first, c.mode, c.keep, 0)
                                : s.selectPrevious(first, c.mode, c.keep, 0);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(edgesOf(s), c.want);
    }
}
