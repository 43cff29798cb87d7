#include "gu/select/GU_BreakpointSelection.h"

#include "GU_SelectionStreams.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_SkinParms.h"
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>
#include <vector>

namespace bkpttest {

// An open cubic Bezier curve of 7 vertices along x (breakpoints at 0, 1,
// 2) and a 4 x 5 NURB surface whose bases have 3 and 2 breakpoints.
struct Fixture {
    GU_Detail d;
    GEO_Primitive *curve;
    GEO_PrimNURBMesh *surface;

    Fixture()
    {
        curve = GU_PrimBezierCurve::build(&d, 7, 4, 0, 1);
        for (int i = 0; i < 7; i++)
            curve->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), 0, 0, 1));
        surface = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
        GU_SplineSurface::buildGrid(surface, 4, 5, GEO_HULL_QUAD, 0, 0, 1);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 5; c++)
                (*surface)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 5, 1));
        const float uk[] = {0, 0, 0, 0, 2, 4, 4, 4, 4}, vk[] = {0, 0, 0, 0, 3, 3, 3, 3};
        surface->setUBasis(new GB_NURBBasis(uk, 9, 4));
        surface->setVBasis(new GB_NURBBasis(vk, 8, 4));
    }
};

using Rec = std::array<int, 3>;

inline std::vector<Rec>
recordsOf(const GU_BreakpointSelection &s)
{
    std::vector<Rec> out;
    for (GEO_Breakpoint *b = s.head(); b; b = GU_BreakpointSelection::following(b))
        out.push_back({b->prim ? b->prim->getNum() : -1, b->uIndex, b->vIndex});
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<int>
pickRecords(const std::vector<Rec> &recs)
{
    std::vector<int> out;
    for (const Rec &r : recs) {
        out.push_back(4);
        out.push_back(GU_PICK_BREAKPOINT);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

} // namespace bkpttest

using namespace bkpttest;

TEST(GU_BreakpointSelectionTest, BreakpointsOfCurvesAndSurfaces)
{
    Fixture f;
    std::vector<GU_BreakpointRef> all;
    GUbreakpointsOf(f.curve, all);
    EXPECT_EQ(all.size(), 3u);
    all.clear();
    GUbreakpointsOf(f.surface, all);
    ASSERT_EQ(all.size(), 6u);
    // v first, u second.
    EXPECT_EQ(all[1].u, 1);
    EXPECT_EQ(all[1].v, 0);
    EXPECT_EQ(all[3].v, 1);
    // A closed curve does not offer its repeated first breakpoint.
    GEO_Primitive *closed = GU_PrimBezierCurve::build(&f.d, 12, 4, 1, 1);
    ASSERT_NE(closed, nullptr);
    all.clear();
    GUbreakpointsOf(closed, all);
    auto *c = static_cast<GEO_PrimBezierCurve *>(closed);
    EXPECT_EQ(int(all.size()), c->getBasis()->getNumBreakpoints() - 1);
    EXPECT_FALSE(GU_BreakpointSelection::isSplinePrimitive(nullptr));
}

TEST(GU_BreakpointSelectionTest, PickingByMode)
{
    struct Case {
        const char *name;
        std::vector<Rec> before;
        int mode;
        std::vector<Rec> picked;
        int changed;
        std::vector<Rec> after;
        // The record first answers: the first one added (when adding, also
        // the first one found); none is {-1, -1, -1}.
        Rec first;
    } cases[] = {
        {"add twice", {}, GU_MODE_ADD, {{0, 1, -1}, {0, 1, -1}}, 1, {{0, 1, -1}}, {0, 1, -1}},
        {"add selected", {{0, 1, -1}}, GU_MODE_ADD, {{0, 1, -1}}, 0, {{0, 1, -1}}, {0, 1, -1}},
        {"toggle", {{0, 1, -1}}, GU_MODE_TOGGLE, {{0, 1, -1}, {1, 2, 1}}, 1, {{1, 2, 1}},
         {1, 2, 1}},
        {"remove", {{0, 0, -1}, {0, 2, -1}}, GU_MODE_REMOVE, {{0, 0, -1}}, 1, {{0, 2, -1}},
         {-1, -1, -1}},
        {"replace", {{0, 0, -1}}, GU_MODE_REPLACE, {{1, 0, 0}, {1, 1, 1}}, 1,
         {{1, 0, 0}, {1, 1, 1}}, {1, 0, 0}},
        // Missing primitives and both indices negative are skipped.
        {"bad", {{0, 0, -1}}, GU_MODE_REPLACE, {{7, 0, 0}, {0, -1, -1}, {-1, 0, 0}}, 0,
         {{0, 0, -1}}, {-1, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        GU_BreakpointSelection s(&f.d, "selectedBreakpoints");
        for (const Rec &r : c.before)
            s.select(GEO_Breakpoint(f.d.primitive(unsigned(r[0])), r[1], r[2]), 0);
        std::vector<int> buf = pickRecords(c.picked);
        GU_PickElement first;
        EXPECT_EQ(s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), int(c.picked.size())},
                                 first, c.mode, nullptr, nullptr),
                  c.changed);
        EXPECT_EQ(recordsOf(s), c.after);
        const GEO_Breakpoint *b = first.breakpoint;
        EXPECT_EQ(Rec({b && b->prim ? b->prim->getNum() : -1, b ? b->uIndex : -1,
                       b ? b->vIndex : -1}),
                  c.first);
        // The answer is a record of the list, not a copy.
        EXPECT_TRUE(!b || s.find(*b) == b);
    }
}

TEST(GU_BreakpointSelectionTest, ToggleAllAndStepping)
{
    Fixture f;
    GU_BreakpointSelection s(&f.d, "b");
    EXPECT_EQ(s.toggleAll(), 1);
    EXPECT_EQ(s.entries(), 9);
    s.clear();
    s.select(GEO_Breakpoint(f.curve, 1, -1), 0);
    EXPECT_EQ(s.toggleAll(), 1);
    EXPECT_EQ(s.entries(), 8);
    EXPECT_EQ(s.find(GEO_Breakpoint(f.curve, 1, -1)), nullptr);

    // Everything selected: replace-mode stepping finds no candidate and
    // leaves the selection as it was.
    s.selectAll();
    GU_PickElement first;
    EXPECT_EQ(s.selectNext(first, GU_MODE_REPLACE, 0, 0), 0);
    EXPECT_EQ(s.entries(), 9);

    s.clear();
    s.select(GEO_Breakpoint(f.curve, 2, -1), 0);
    EXPECT_EQ(s.selectNext(first, GU_MODE_REPLACE, 0, 0), 1);
    EXPECT_EQ(recordsOf(s), std::vector<Rec>({{1, 0, 0}}));
    EXPECT_EQ(s.selectPrevious(first, GU_MODE_ADD, 0, 0), 1);
    EXPECT_EQ(recordsOf(s), std::vector<Rec>({{0, 2, -1}, {1, 0, 0}}));
}

TEST(GU_BreakpointSelectionTest, FindPickedKeepsItsAnswerPerSelection)
{
    Fixture f;
    GU_BreakpointSelection a(&f.d, "a"), b(&f.d, "b");
    std::vector<int> one = pickRecords({{0, 2, -1}}), two = pickRecords({{1, 1, 1}});
    GEO_Breakpoint *ra =
        a.findPicked(GU_PickBuffer{one.data(), int(one.size()), 1}, 0, nullptr, nullptr).breakpoint;
    GEO_Breakpoint *rb =
        b.findPicked(GU_PickBuffer{two.data(), int(two.size()), 1}, 0, nullptr, nullptr).breakpoint;
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->prim, f.curve);
    EXPECT_EQ(ra->uIndex, 2);
    EXPECT_EQ(rb->prim, f.surface);
}

// Selecting by a point adds the breakpoints that the point's first control
// vertex shapes, as its curve or surface gives them: a Bezier vertex only
// when it lies on a breakpoint; a NURB vertex the breakpoints at the knots
// strictly inside its basis function's support (on a periodic basis its
// copies' too), the repeat at the end of the period being the first. The
// expected sets were worked from those supports, apart from the code.
TEST(GU_BreakpointSelectionTest, PointFormSelectsTheBreakpointsTheVertexShapes)
{
    struct Case {
        const char *name;
        int bezier; // 1: a Bezier curve (its own breakpoints), else these knots
        std::vector<float> knots;
        int vertices, closed;
        std::vector<std::vector<int>> perVertex;
    };
    const Case cases[] = {
        {"open Bezier cubic", 1, {}, 7, 0, {{0}, {}, {}, {1}, {}, {}, {2}}},
        {"open NURB cubic", 0, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 6, 0,
         {{0}, {0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3}, {3}}},
        {"double interior knot", 0, {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 6, 0,
         {{0}, {0, 1}, {0, 1}, {1, 2}, {1, 2}, {2}}},
        {"periodic cubic", 0, {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 5, 1,
         {{0, 3, 4}, {0, 1, 4}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Curve *curve;
        if (c.bezier) {
            curve = GU_PrimBezierCurve::build(&d, c.vertices, 4, c.closed, 1);
        } else {
            GU_PrimNURBCurve *n = GU_PrimNURBCurve::build(&d, c.vertices, 4, c.closed, 1, 1);
            ASSERT_NE(n, nullptr);
            n->setBasis(new GB_NURBBasis(c.knots.data(), int(c.knots.size()), 4, c.closed ? 0 : 1));
            curve = n;
        }
        ASSERT_NE(curve, nullptr);
        for (int v = 0; v < c.vertices; v++) {
            SCOPED_TRACE(testing::Message() << "vertex " << v);
            GU_BreakpointSelection s(&d, "b");
            EXPECT_EQ(s.select(curve->getVertex(unsigned(v)).getPt(), 0),
                      c.perVertex[size_t(v)].empty() ? 0 : 1);
            std::vector<Rec> want;
            for (int u : c.perVertex[size_t(v)])
                want.push_back({0, u, -1});
            EXPECT_EQ(recordsOf(s), want);
        }
    }
}

// On a surface the vertex shapes the pairs of its two ranges: the 4 x 5
// grid's U basis {0,0,0,0,2,4,4,4,4} and V basis {0,0,0,0,3,3,3,3}.
// A point used by two primitives selects on both; the point form of
// deselect takes whole primitives.
TEST(GU_BreakpointSelectionTest, PointFormOnSurfacesAndSharedPoints)
{
    Fixture f;
    // (u, v) pairs of rows 0 and 1 by column; rows 2 and 3 mirror 1 and 0
    // with v 0 and 1 swapped.
    const std::vector<std::vector<std::pair<int, int>>> row0 = {
        {{0, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}}, {{1, 0}, {2, 0}}, {{2, 0}}};
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 5; c++) {
            SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
            std::vector<Rec> want;
            const std::vector<int> vs = r == 0 ? std::vector<int>{0}
                                      : r == 3 ? std::vector<int>{1}
                                               : std::vector<int>{0, 1};
            for (int v : vs)
                for (const auto &uv : row0[c])
                    want.push_back({1, uv.first, v});
            std::sort(want.begin(), want.end());
            GU_BreakpointSelection s(&f.d, "b");
            EXPECT_EQ(s.select((*f.surface)(r, c).getPt(), 0), 1);
            EXPECT_EQ(recordsOf(s), want);
        }

    // Wrapped in U (5 columns, periodic knots -3 .. 8: six breakpoints in
    // the basis, the last the first again, five selectable) and open in V
    // (two breakpoints): a column's u indices run round the seam as on a
    // periodic curve, worked from the supports [t(c), t(c + 4)] and
    // [t(c + 5), t(c + 9)] of column c and its copy; the v indices are
    // those of the open grid above. Reducing u by the V count, or not
    // reducing the seam's repeat, gives other sets.
    {
        GU_Detail d;
        auto *w = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
        ASSERT_EQ(GU_SplineSurface::buildGrid(w, 4, 5, GEO_HULL_QUAD, 1, 0, 1), 0);
        const float uk[] = {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                    vk[] = {0, 0, 0, 0, 3, 3, 3, 3};
        w->setUBasis(new GB_NURBBasis(uk, 12, 4, 0));
        w->setVBasis(new GB_NURBBasis(vk, 8, 4));
        ASSERT_TRUE(w->isWrappedU());
        const std::vector<std::vector<int>> us = {
            {0, 3, 4}, {0, 1, 4}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}};
        const std::vector<std::vector<int>> vs = {{0}, {0, 1}, {0, 1}, {1}};
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 5; c++) {
                SCOPED_TRACE(testing::Message() << "wrapped row " << r << " col " << c);
                std::vector<Rec> want;
                for (int v : vs[r])
                    for (int u : us[c])
                        want.push_back({0, u, v});
                std::sort(want.begin(), want.end());
                GU_BreakpointSelection s(&d, "b");
                EXPECT_EQ(s.select((*w)(r, c).getPt(), 0), 1);
                EXPECT_EQ(recordsOf(s), want);
            }
    }

    // The Bezier curve's vertex 3 lies on its breakpoint 1; a NURB curve
    // made to share that point adds the breakpoints of its own vertex.
    GU_PrimNURBCurve *n = GU_PrimNURBCurve::build(&f.d, 6, 4, 0, 1, 1);
    ASSERT_NE(n, nullptr);
    const float knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    n->setBasis(new GB_NURBBasis(knots, 10, 4));
    GEO_Point *shared = f.curve->getVertex(3).getPt();
    n->getVertex(2).setPt(shared);
    GU_BreakpointSelection s(&f.d, "b");
    EXPECT_EQ(s.select(shared, 0), 1);
    const int nurb = n->getNum();
    EXPECT_EQ(recordsOf(s), (std::vector<Rec>{{0, 1, -1}, {nurb, 0, -1}, {nurb, 1, -1}, {nurb, 2, -1}}));
    EXPECT_EQ(s.select(shared, 0), 0);
    s.updateClosures();
    EXPECT_TRUE(s.findPointGroup()->contains(shared));
    s.select(f.surface, 0);
    EXPECT_EQ(s.deselect(shared, 0), 1);
    EXPECT_EQ(s.entries(), 6);
}

TEST(GU_BreakpointSelectionTest, CopiesLieOnAndOffTheBreakpoints)
{
    Fixture f;
    GU_BreakpointSelection s(&f.d, "b");
    s.select(f.curve, 0);
    unsigned before = f.d.numPoints();
    UT_Vector3 step(1, 0, 0);
    EXPECT_EQ(s.copySelected(2, &step, "copies"), 0);
    ASSERT_EQ(f.d.numPoints(), before + 6);
    // The curve runs along x with its breakpoints at 0, 3 and 6.
    const float at[] = {0, 3, 6, 1, 4, 7};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(f.d.point(before + unsigned(i))->getPos().x(), at[i], 1e-5);
    EXPECT_EQ(f.d.pointGroups().find("copies")->entries(), 6);
    EXPECT_EQ(s.entries(), 3);
}

// A copy into the name of a group the detail already has is refused before
// anything changes: making the group would empty the user's members.
TEST(GU_BreakpointSelectionTest, CopiesIntoATakenNameAreRefused)
{
    Fixture f;
    GB_Group *keep = f.d.pointGroups().newGroup("keep", 0);
    keep->add(f.d.point(0));
    GU_BreakpointSelection s(&f.d, "b");
    s.select(f.curve, 0);
    const unsigned before = f.d.numPoints();
    EXPECT_EQ(s.copySelected(2, nullptr, "keep"), -1);
    EXPECT_EQ(f.d.numPoints(), before);
    ASSERT_EQ(static_cast<GB_Group *>(f.d.pointGroups().find("keep")), keep);
    EXPECT_EQ(keep->entries(), 1);
    EXPECT_TRUE(keep->contains(f.d.point(0)));
}

// Deleting breakpoints removes only the points the deletion leaves unused:
// those of the vertices it took away. Points that no primitive used before
// (a point cloud kept beside the curves) are the user's data and were not
// selected, so they stay; sweeping every unused point of the detail would
// delete them without being asked. A Bezier breakpoint owns no vertex:
// nothing changes and the answer is -1.
TEST(GU_BreakpointSelectionTest, DeletingBreakpointsLeavesUnselectedLoosePointsAlone)
{
    Fixture f;
    GEO_Point *loose = f.d.appendPoint();
    GU_BreakpointSelection s(&f.d, "b");
    EXPECT_EQ(s.deleteSelected(), -1);
    s.select(GEO_Breakpoint(f.curve, 1, -1), 0);
    unsigned points = f.d.numPoints();
    EXPECT_EQ(s.deleteSelected(), -1);
    EXPECT_EQ(f.d.numPoints(), points);
    EXPECT_EQ(f.d.point(points - 1), loose);
    EXPECT_EQ(f.curve->getVertexCount(), 7);

    // An open cubic NURB curve (knots 0 0 0 0 1 2 3 3 3 3): its middle
    // breakpoint 1 takes vertex 2 and that vertex's point; the loose point
    // stays.
    GU_Detail d;
    GU_PrimNURBCurve *n = GU_PrimNURBCurve::build(&d, 6, 4, 0, 1, 1);
    ASSERT_NE(n, nullptr);
    const float knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    n->setBasis(new GB_NURBBasis(knots, 10, 4, 1));
    GEO_Point *cloud = d.appendPoint();
    GU_BreakpointSelection ns(&d, "n");
    ns.select(GEO_Breakpoint(n, 1, -1), 0);
    EXPECT_EQ(ns.deleteSelected(), 0);
    EXPECT_EQ(n->getVertexCount(), 5);
    ASSERT_EQ(d.numPoints(), 6u);
    EXPECT_EQ(d.point(5), cloud);
}

// Deleting a NURB breakpoint removes the control vertex half the order
// before the last knot not above it, and those before while the knots
// repeat: for a cubic the vertex whose Greville abscissa (the mean of its
// three inner knots) is the breakpoint, with its neighbour at a double
// knot or a clamped end. An open curve's knot indices do not run round
// its vertices; a periodic one's do. The deleted vertices' points go.
// The vertex is found from the breakpoint's own knot: counting from one
// fixed start index instead would name the same vertex for every
// breakpoint, and wrap round to the curve's end for the first one.
TEST(GU_BreakpointSelectionTest, DeletingNURBBreakpointsRemovesTheirVertices)
{
    struct Case {
        const char *name;
        std::vector<float> knots;
        int vertices, closed;
        std::vector<std::vector<int>> perBreakpoint; // the vertices deleted
    };
    const Case cases[] = {
        {"open cubic", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 6, 0, {{0, 1}, {2}, {3}, {4, 5}}},
        {"double interior knot", {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 6, 0, {{0, 1}, {2, 3}, {4, 5}}},
        {"periodic cubic", {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 5, 1,
         {{1}, {2}, {3}, {4}, {0}}},
    };
    for (const Case &c : cases)
        for (size_t b = 0; b < c.perBreakpoint.size(); b++) {
            SCOPED_TRACE(testing::Message() << c.name << " breakpoint " << b);
            GU_Detail d;
            GU_PrimNURBCurve *n = GU_PrimNURBCurve::build(&d, c.vertices, 4, c.closed, 1, 1);
            ASSERT_NE(n, nullptr);
            n->setBasis(new GB_NURBBasis(c.knots.data(), int(c.knots.size()), 4, c.closed ? 0 : 1));
            for (int i = 0; i < c.vertices; i++)
                n->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), 0, 0, 1));
            GU_BreakpointSelection s(&d, "b");
            s.select(GEO_Breakpoint(n, int(b), -1), 0);
            EXPECT_EQ(s.deleteSelected(), 0);
            EXPECT_EQ(s.entries(), 0);
            std::vector<int> kept, want;
            for (int i = 0; i < n->getVertexCount(); i++)
                kept.push_back(int(n->getVertex(unsigned(i)).getPt()->getPos().x()));
            const std::vector<int> &gone = c.perBreakpoint[b];
            for (int i = 0; i < c.vertices; i++)
                if (std::find(gone.begin(), gone.end(), i) == gone.end())
                    want.push_back(i);
            EXPECT_EQ(kept, want);
            EXPECT_EQ(int(d.numPoints()), c.vertices - int(gone.size()));
        }
}

TEST(GU_BreakpointSelectionTest, TranslatingASurfaceBreakpointMovesTheSurfaceThere)
{
    Fixture f;
    GU_BreakpointSelection s(&f.d, "b");
    GEO_Breakpoint bp(f.surface, 1, 0);
    UT_Vector4 before, after;
    ASSERT_EQ(bp.evaluate(before), 0);
    s.select(bp, 0);
    s.translate(UT_Vector3(0, 0, 2));
    ASSERT_EQ(bp.evaluate(after), 0);
    EXPECT_NEAR(after.z() - before.z(), 2.0f, 1e-4);
    EXPECT_NEAR(after.x(), before.x(), 1e-4);
}

// A selected breakpoint of a NURB curve goes where it is moved (the curve
// is refitted through its breakpoints), and so does one of a Bezier curve
// (its control vertex there moves); the other breakpoints stay. A Bezier
// surface moves its control vertex at the selected pair, a transform too.
TEST(GU_BreakpointSelectionTest, TranslatingCurveBreakpointsMovesBothKinds)
{
    Fixture f;
    GU_PrimNURBCurve *nurb = GU_PrimNURBCurve::build(&f.d, 6, 4, 0, 1, 1);
    ASSERT_NE(nurb, nullptr);
    for (int i = 0; i < 6; i++)
        nurb->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), 1, 0, 1));
    GU_BreakpointSelection s(&f.d, "b");
    s.select(GEO_Breakpoint(nurb, 1, -1), 0);
    s.select(GEO_Breakpoint(f.curve, 1, -1), 0);
    for (GEO_Primitive *c : {static_cast<GEO_Primitive *>(nurb), f.curve}) {
        std::vector<UT_Vector4> before(3), after(3);
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(GEO_Breakpoint(c, i, -1).evaluate(before[size_t(i)]), 0);
        s.translate(UT_Vector3(0, 2, 0));
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(testing::Message() << c->getTypeId() << " breakpoint " << i);
            ASSERT_EQ(GEO_Breakpoint(c, i, -1).evaluate(after[size_t(i)]), 0);
            const float dy = i == 1 ? 2.0f : 0.0f;
            EXPECT_NEAR(after[size_t(i)].x(), before[size_t(i)].x(), 1e-4);
            EXPECT_NEAR(after[size_t(i)].y(), before[size_t(i)].y() + dy, 1e-4);
        }
    }

    // A bicubic Bezier patch of 4 x 7 control vertices (U breakpoints 0,
    // 1, 2): the pair (1, 0) is column 3 of row 0.
    GU_PrimBezierMesh *patch = GU_PrimBezierMesh::build(&f.d, 4, 7, 4, 4, 0, 0, GEO_HULL_QUAD, 1);
    ASSERT_NE(patch, nullptr);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 7; c++)
            (*patch)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    GU_BreakpointSelection ps(&f.d, "p");
    ps.select(GEO_Breakpoint(patch, 1, 0), 0);
    UT_Matrix4 lift;
    lift.identity();
    lift(3, 2) = 3;
    ps.transform(lift, 0);
    for (unsigned c = 0; c < 7; c++)
        EXPECT_EQ((*patch)(0, c).getPt()->getPos().z(), c == 3 ? 3.0f : 0.0f) << c;
    EXPECT_EQ((*patch)(1, 3).getPt()->getPos().z(), 0.0f);
}

TEST(GU_BreakpointSelectionTest, LoadsTextAndBinary)
{
    struct Case {
        const char *name;
        int count;
        std::vector<std::vector<int>> recs;
        int result;
        std::vector<Rec> after;
    } cases[] = {
        {"two", 2, {{0, 1, -1}, {1, 2, 1}}, 0, {{0, 1, -1}, {1, 2, 1}}},
        {"short", 3, {{0, 1, -1}}, -1, {{0, 1, -1}}},
        {"missing primitive", 2, {{0, 1, -1}, {2, 0, 0}}, -1, {{0, 1, -1}}},
    };
    for (const Case &c : cases)
        for (int binary = 0; binary < 2; binary++) {
            SCOPED_TRACE(testing::Message() << c.name << (binary ? " binary" : " text"));
            Fixture f;
            GU_BreakpointSelection s(&f.d, "b");
            std::istringstream is(selstream::records(binary, c.count, c.recs, false));
            EXPECT_EQ(s.load(is, binary), c.result);
            EXPECT_EQ(recordsOf(s), c.after);
        }
}

TEST(GU_BreakpointSelectionTest, ExtrusionAndPolygonThroughTheBreakpoints)
{
    Fixture f;
    GU_BreakpointSelection s(&f.d, "b");
    s.select(f.curve, 0);
    GEO_Primitive *made = nullptr;
    GU_SkinNetworkParms skin;
    skin.vWrap = 1;
    EXPECT_EQ(s.buildSurface(skin, GU_CapParms(), made, nullptr), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getVertexCount(), 3);
    GU_SelectionExtrudeParms p;
    p.divisions = 1;
    EXPECT_EQ(s.extrude(p), -1);
    p.divisions = 2;
    p.distance = 1;
    p.direction.assign(0, 1, 0);
    unsigned prims = f.d.numPrimitives();
    EXPECT_EQ(s.extrude(p), 0);
    EXPECT_EQ(f.d.numPrimitives(), prims + 3);
    EXPECT_NEAR(f.d.primitive(prims)->getVertex(1).getPos().y(), 1.0f, 1e-6);
}
