#include "gu/select/GU_Selection.h"

#include "GQ_TestMeshes.h"
#include "GU_SelectionStreams.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_ElementSelection.h"
#include "gu/select/GU_GroupSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimSphere.h"
#include "geo/GEO_TransformPrim.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "gu/GU_SkinParms.h"
#include "gu/GU_Cap.h"
#include "math/UT_Plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace seltest {

using selstream::records;

inline std::vector<int>
members(GU_Detail &d, const GB_Group *g, bool prims)
{
    std::vector<int> out;
    unsigned n = prims ? d.numPrimitives() : d.numPoints();
    for (unsigned i = 0; i < n; i++) {
        GB_Element *e = prims ? static_cast<GB_Element *>(d.primitive(i))
                              : static_cast<GB_Element *>(d.point(i));
        if (g && g->contains(e))
            out.push_back(int(i));
    }
    return out;
}

// A lasso window where a 3D position maps to (x, y) in pixels (ten per
// unit).
inline void
projectTen(const UT_Vector3 &p, float *x, float *y, void *)
{
    *x = p.x() * 10.0f;
    *y = p.y() * 10.0f;
}

} // namespace seltest

using namespace seltest;

// -- The closures ----------------------------------------------------------------

TEST(GU_SelectionTest, ClosuresAreNamedAfterTheSelectionAndShared)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection a(&d, "_dm_spoint_", 0, "selectedPoints");
    GU_PointSelection b(&d, "_dm_spoint_", 0, "selectedPoints");
    EXPECT_STREQ(a.pointClosureName(), "selectedPoints_pointclosure_");
    EXPECT_STREQ(a.primClosureName(), "selectedPoints_primclosure_");
    a.select(d.point(5), 0);
    a.updateClosures();
    // Same name, same closure groups.
    EXPECT_EQ(a.findPointGroup(), b.findPointGroup());
    EXPECT_EQ(members(d, b.findPointGroup(), false), std::vector<int>({5}));
    // Point 5 of the 4 x 4 points is used by the quads 0, 1, 3 and 4.
    EXPECT_EQ(members(d, b.findPrimGroup(), true), std::vector<int>({0, 1, 3, 4}));
    EXPECT_TRUE(d.pointGroups().find("selectedPoints_pointclosure_")->isInternal());
    // Getting a closure that exists hands it over as it stands.
    EXPECT_EQ(b.getPointClosure(), a.findPointGroup());
    EXPECT_EQ(members(d, a.findPointGroup(), false), std::vector<int>({5}));
    EXPECT_EQ(members(d, b.getPrimClosure(), true), std::vector<int>({0, 1, 3, 4}));
}

// The geometry may bring groups under the closure names (a file's groups
// are never internal): the selection makes its own closures beside them,
// and those groups keep their members and outlive the selection.
TEST(GU_SelectionTest, ClosuresLeaveTheGeometrysGroupsOfTheirNamesAlone)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GB_PointGroup *pts = d.pointGroups().newGroup("sel_pointclosure_");
    GB_PrimitiveGroup *prims = d.primitiveGroups().newGroup("sel_primclosure_");
    pts->add(d.point(15));
    prims->add(d.primitive(8));
    {
        GU_PointSelection s(&d, "g", 0, "sel");
        s.select(d.point(5), 0);
        s.updateClosures();
        ASSERT_NE(s.findPointGroup(), nullptr);
        EXPECT_NE(s.findPointGroup(), pts);
        EXPECT_NE(s.findPrimGroup(), prims);
        EXPECT_EQ(members(d, s.findPointGroup(), false), std::vector<int>({5}));
        EXPECT_EQ(members(d, s.findPrimGroup(), true), std::vector<int>({0, 1, 3, 4}));
        EXPECT_EQ(members(d, pts, false), std::vector<int>({15}));
        EXPECT_EQ(members(d, prims, true), std::vector<int>({8}));
    }
    EXPECT_EQ(d.pointGroups().find("sel_pointclosure_"), pts);
    EXPECT_EQ(d.primitiveGroups().find("sel_primclosure_"), prims);
    EXPECT_EQ(members(d, pts, false), std::vector<int>({15}));
    EXPECT_EQ(members(d, prims, true), std::vector<int>({8}));
}

TEST(GU_SelectionTest, RestorePositionsRefusesAfterTheClosureGrew)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    // Nothing saved yet.
    EXPECT_EQ(s.restorePositions(), -1);
    s.select(d.point(0), 0);
    s.select(d.point(1), 0);
    s.updateClosures();
    s.savePositions();
    s.translate(UT_Vector3(0, 0, 2));
    EXPECT_FLOAT_EQ(d.point(1)->getPos().z(), 2.0f);
    EXPECT_EQ(s.restorePositions(), 0);
    EXPECT_FLOAT_EQ(d.point(1)->getPos().z(), 0.0f);

    s.translate(UT_Vector3(0, 0, 2));
    s.select(d.point(2), 0);
    s.updateClosures();
    EXPECT_EQ(s.restorePositions(), -1);
    EXPECT_FLOAT_EQ(d.point(1)->getPos().z(), 2.0f);
}

// The saved positions' room: made with room for n when absent; otherwise
// room for exactly n with the count cut to it, 0 freeing the storage. A
// save grows the room to the closure's size and never shrinks it.
TEST(GU_SelectionTest, SavedPositionsRoom)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    s.resizeSavedPositions(4);
    EXPECT_EQ(s.savedCount(), 0u);
    EXPECT_EQ(s.savedCapacity(), 4u);
    for (int i : {0, 1, 2})
        s.select(d.point(i), 0);
    s.updateClosures();
    s.savePositions();
    EXPECT_EQ(s.savedCount(), 3u);
    EXPECT_EQ(s.savedCapacity(), 4u);
    struct Case {
        unsigned n;
        size_t count, capacity;
    } cases[] = {{2, 2, 2}, {5, 2, 5}, {0, 0, 0}, {1, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        s.resizeSavedPositions(c.n);
        EXPECT_EQ(s.savedCount(), c.count);
        EXPECT_EQ(s.savedCapacity(), c.capacity);
    }
    // Two saved of a closure of three: nothing to restore.
    s.resizeSavedPositions(3);
    s.savePositions();
    s.resizeSavedPositions(2);
    EXPECT_EQ(s.restorePositions(), -1);
    s.savePositions();
    EXPECT_EQ(s.savedCount(), 3u);
    EXPECT_EQ(s.restorePositions(), 0);
}

TEST(GU_SelectionTest, SavePositionsMakesTheMissingClosure)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_EdgeSelection s(&d, "e");
    d.destroyPointGroup(s.findPointGroup());
    s.select(GEO_Edge(d.point(0), d.point(1)), 0);
    s.savePositions();
    ASSERT_NE(s.findPointGroup(), nullptr);
    EXPECT_EQ(s.savedCount(), 2u);
}

TEST(GU_SelectionTest, AppendSuffixRenamesTheGroupsWithTheNames)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_PrimSelection s(&d, "_dm_sprim_", 0, "selectedPrims");
    s.select(d.primitive(0), 0);
    s.updateClosures();
    // The groups are renamed with the names: kept under the old names they
    // would outlive the selection and be shared by the next selection of
    // that name, so the members would be lost to this one.
    s.appendSuffix("1");
    EXPECT_STREQ(s.pointClosureName(), "selectedPrims_pointclosure_1");
    ASSERT_NE(s.findPointGroup(), nullptr);
    EXPECT_EQ(members(d, s.findPointGroup(), false), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(d.primitiveGroups().find("selectedPrims_primclosure_"), nullptr);
    EXPECT_STREQ(s.getGroup()->getName(), "_dm_sprim_1");
    EXPECT_STREQ(s.sharedGroup()->getName(), "_dm_sprim_1_shared_");
}

TEST(GU_SelectionTest, DestroyingASelectionRemovesOnlyItsOwnGroups)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GB_PointGroup *user = d.pointGroups().newGroup("user");
    {
        GU_PointSelection owned(&d, "mine", 0, "a");
        GU_PointSelection adopted(&d, user, "b");
        owned.updateClosures();
        adopted.updateClosures();
    }
    EXPECT_EQ(d.pointGroups().find("mine"), nullptr);
    EXPECT_EQ(d.pointGroups().find("a_pointclosure_"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("b_primclosure_"), nullptr);
    EXPECT_EQ(d.pointGroups().find("user"), user);
}

TEST(GU_SelectionTest, ProjectOntoPlaneMovesTheClosure)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_PointSelection s(&d, "g", 0, "sel");
    s.select(d.point(3), 0);
    s.updateClosures();
    UT_Plane plane;
    plane.origin.assign(0, 0, 5);
    plane.normal.assign(0, 0, 2);
    EXPECT_EQ(s.projectOntoPlane(plane), 0);
    EXPECT_FLOAT_EQ(d.point(3)->getPos().z(), 5.0f);
    EXPECT_FLOAT_EQ(d.point(3)->getPos().x(), 1.0f);
    EXPECT_FLOAT_EQ(d.point(0)->getPos().z(), 0.0f);

    // A slanted plane with a normal of length sqrt(8) through the origin:
    // p + ((A - p).n / |n|^2) n; the w of the point stays.
    d.point(3)->getPos().assign(1, 0, 3, 2);
    plane.origin.assign(0, 0, 0);
    plane.normal.assign(2, 2, 0);
    EXPECT_EQ(s.projectOntoPlane(plane), 0);
    const UT_Vector4 &q = d.point(3)->getPos();
    EXPECT_FLOAT_EQ(q.x(), 0.5f);
    EXPECT_FLOAT_EQ(q.y(), -0.5f);
    EXPECT_FLOAT_EQ(q.z(), 3.0f);
    EXPECT_FLOAT_EQ(q.w(), 2.0f);
}

// -- Pick buffers and the lasso ----------------------------------------------

TEST(GU_SelectionTest, PickRecordsRunningPastTheBufferAreIgnored)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    // Record 2 claims five names but the buffer ends after two: read as it
    // claims, it would run past the buffer, so the record is ignored.
    std::vector<int> buf = {2, 1, 4, 5, 1, 6};
    GU_PickBuffer pb{buf.data(), int(buf.size()), 2};
    GU_PickElement first;
    EXPECT_EQ(s.selectPicked(pb, first, GU_MODE_ADD, nullptr, nullptr), 1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({4}));
    // A negative name count ends the walk too.
    buf = {-3, 1, 2, 2, 1, 3};
    pb = GU_PickBuffer{buf.data(), int(buf.size()), 2};
    EXPECT_EQ(s.selectPicked(pb, first, GU_MODE_ADD, nullptr, nullptr), 0);
}

TEST(GU_SelectionTest, EdgeTableAnswersInsideByParity)
{
    // An L-shaped outline (pixels) with a notch: the parity rule against
    // hand-checked points, on and off the rounded rows.
    std::vector<UT_Vector2> l = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}};
    GU_EdgeTable2D table(l);
    struct Case {
        float x, y;
        int inside;
    } cases[] = {{5, 5, 1},   {35, 5, 1},  {5, 35, 1},  {25, 25, 0}, {45, 5, 0},
                 {5, -3, 0},  {-2, 20, 0}, {5, 45, 0},  {20, 8, 1},  {20, 12, 0},
                 {8, 20, 1},  {12, 20, 0}, {2.6f, 2.4f, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(table.isInside(UT_Vector2(c.x, c.y)), c.inside);
    }
    EXPECT_TRUE(GU_EdgeTable2D({{0, 0}, {1, 1}}).isEmpty());
    // An outline spanning more rows than a window is refused, not
    // allocated.
    EXPECT_TRUE(GU_EdgeTable2D({{0, 0}, {1, 0}, {0, 1e8f}}).isEmpty());
}

TEST(GU_SelectionTest, LassoPolygonCountsAndRegions)
{
    // An odd count drops its last int; no ints give no table.
    int square[] = {0, 0, 100, 0, 100, 100, 0, 100, 7};
    auto open = GU_Selection::buildLassoPolygon(square, 9, 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->isInside(UT_Vector2(50, 50)), 1);
    EXPECT_EQ(GU_Selection::buildLassoPolygon(square, 0, 1), nullptr);
    EXPECT_EQ(GU_Selection::buildLassoPolygon(nullptr, 4, 1), nullptr);
    auto closed = GU_Selection::buildLassoPolygon(square, 8, 1);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->isInside(UT_Vector2(50, 50)), 1);
    EXPECT_EQ(closed->isInside(UT_Vector2(150, 50)), 0);

    std::unique_ptr<GU_EdgeTable2D> cache;
    EXPECT_EQ(GU_Selection::insideRegion(UT_Vector3(99, 99, 0), nullptr, cache), 1);
    EXPECT_EQ(cache, nullptr);
    GU_SelectRegion empty{square, 0, nullptr, projectTen};
    EXPECT_EQ(GU_Selection::insideRegion(UT_Vector3(1, 1, 0), &empty, cache), 0);
}

// A closed lasso is smoothed by the curve fit, and the polygon follows the
// fitted cubics, not only the points where they start: a round lasso of 30
// points fits as six cubics, whose six starts alone would cut the top of the
// circle off at y = 40.7, so that (0, 90), well inside what was drawn,
// would not be picked.
TEST(GU_SelectionTest, ARoundLassoKeepsItsShape)
{
    std::vector<int> xy;
    for (int i = 0; i < 30; i++) {
        const double a = i * 2.0 * M_PI / 30.0;
        xy.push_back(int(std::lround(100.0 * std::cos(a))));
        xy.push_back(int(std::lround(100.0 * std::sin(a))));
    }
    auto lasso = GU_Selection::buildLassoPolygon(xy.data(), int(xy.size()), 1);
    ASSERT_NE(lasso, nullptr);
    struct Case {
        float x, y;
        int inside;
    } cases[] = {{0, 90, 1}, {0, -90, 1}, {90, 0, 1}, {-90, 0, 1}, {60, 60, 1},
                 {0, 0, 1},  {0, 110, 0}, {80, 80, 0}, {-110, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(lasso->isInside(UT_Vector2(c.x, c.y)), c.inside);
    }
}

// -- Points ------------------------------------------------------------------

TEST(GU_PointSelectionTest, PickingByModeOnAGrid)
{
    struct Case {
        const char *name;
        std::vector<int> before;
        int mode;
        std::vector<int> picked;
        int changed;
        std::vector<int> after;
        int first;
    } cases[] = {
        {"add new", {1}, GU_MODE_ADD, {2, 3}, 1, {1, 2, 3}, 2},
        {"add selected only", {2}, GU_MODE_ADD, {2}, 0, {2}, 2},
        {"toggle", {1, 2}, GU_MODE_TOGGLE, {2, 5}, 1, {1, 5}, 5},
        {"remove", {1, 2}, GU_MODE_REMOVE, {2, 9}, 1, {1}, -1},
        {"remove unselected", {1}, GU_MODE_REMOVE, {9}, 0, {1}, -1},
        // The group is emptied once, at the first accepted record.
        {"replace", {0, 1, 15}, GU_MODE_REPLACE, {4, 5, 6}, 1, {4, 5, 6}, 4},
        {"past the list", {1}, GU_MODE_REPLACE, {16, 99}, 0, {1}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        gqtest::grid(d, 3);
        GU_PointSelection s(&d, "g", 0, "sel");
        for (int n : c.before)
            s.select(d.point(unsigned(n)), 0);
        s.updateClosures();
        std::vector<int> buf = records(GU_PICK_POINT, c.picked);
        GU_PickElement first;
        int bits = 0;
        EXPECT_EQ(s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), int(c.picked.size())},
                                 first, c.mode, &bits, nullptr),
                  c.changed);
        EXPECT_EQ(members(d, s.getGroup(), false), c.after);
        EXPECT_EQ(members(d, s.findPointGroup(), false), c.after);
        // The primitive closure: every primitive with a selected point, and
        // none that only held the points selected before.
        std::vector<int> prims;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            GEO_Primitive *p = d.primitive(i);
            for (int k = 0; k < p->getVertexCount(); k++) {
                const int pt = p->getVertex(unsigned(k)).getPt()->getNum();
                if (std::find(c.after.begin(), c.after.end(), pt) != c.after.end()) {
                    prims.push_back(int(i));
                    break;
                }
            }
        }
        EXPECT_EQ(members(d, s.findPrimGroup(), true), prims);
        EXPECT_EQ(first.element ? first.element->getNum() : -1, c.first);
    }
}

TEST(GU_PointSelectionTest, OneRecordAddsOrderedSeveralUnordered)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    std::vector<int> one = records(GU_PICK_POINT, {7});
    GU_PickElement first;
    s.selectPicked(GU_PickBuffer{one.data(), int(one.size()), 1}, first, GU_MODE_ADD, nullptr,
                   nullptr);
    EXPECT_TRUE(s.getGroup()->isOrdered());
    std::vector<int> two = records(GU_PICK_POINT, {3, 1});
    s.selectPicked(GU_PickBuffer{two.data(), int(two.size()), 2}, first, GU_MODE_ADD, nullptr,
                   nullptr);
    EXPECT_FALSE(s.getGroup()->isOrdered());
}

TEST(GU_PointSelectionTest, LassoPicksOnlyPointsInside)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    // A square of pixels around the points (1..2, 1..2).
    int lasso[] = {5, 5, 25, 5, 25, 25, 5, 25};
    GU_SelectRegion region{lasso, 8, nullptr, projectTen};
    std::vector<int> all;
    for (int i = 0; i < 16; i++)
        all.push_back(i);
    std::vector<int> buf = records(GU_PICK_POINT, all);
    GU_PickElement first;
    EXPECT_EQ(s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), 16}, first, GU_MODE_ADD,
                             nullptr, &region),
              1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({5, 6, 9, 10}));
}

TEST(GU_PointSelectionTest, SteppingThroughThePoints)
{
    struct Case {
        const char *name;
        int points;
        std::vector<int> before;
        bool next;
        int mode;
        int keep;
        int result;
        std::vector<int> after;
    } cases[] = {
        {"after the last selected", 8, {2, 5}, true, GU_MODE_ADD, 0, 1, {2, 5, 6}},
        {"replace without keep", 8, {2, 5}, true, GU_MODE_REPLACE, 0, 1, {6}},
        {"replace with keep", 8, {2, 5}, true, GU_MODE_REPLACE, 1, 1, {2, 5, 6}},
        {"from the last point", 8, {0, 7}, true, GU_MODE_ADD, 0, 1, {0, 1, 7}},
        {"only point", 1, {}, true, GU_MODE_ADD, 0, 1, {0}},
        {"all selected", 3, {0, 1, 2}, true, GU_MODE_REPLACE, 0, 0, {0, 1, 2}},
        {"previous", 8, {3, 5}, false, GU_MODE_ADD, 0, 1, {2, 3, 5}},
        {"previous from point 0", 8, {0}, false, GU_MODE_ADD, 0, 1, {0, 7}},
        {"remove next", 8, {3, 5}, true, GU_MODE_REMOVE, 0, 1, {5}},
        {"remove previous", 8, {3, 5}, false, GU_MODE_REMOVE, 0, 1, {3}},
        {"toggle does nothing", 8, {3}, true, GU_MODE_TOGGLE, 0, 0, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (int i = 0; i < c.points; i++)
            d.appendPoint();
        GU_PointSelection s(&d, "g", 0, "sel");
        for (int n : c.before)
            s.select(d.point(unsigned(n)), 0);
        GU_PickElement first;
        int r = c.next ? s.selectNext(first, c.mode, c.keep, 0)
                       : s.selectPrevious(first, c.mode, c.keep, 0);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(members(d, s.getGroup(), false), c.after);
    }
}

TEST(GU_PointSelectionTest, ElementFormsOfSelectAndToggle)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    EXPECT_EQ(s.select(d.primitive(4), 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({5, 6, 9, 10}));
    EXPECT_EQ(s.select(d.primitive(4), 0), 0);
    EXPECT_EQ(s.deselect(GEO_Edge(p[5], p[0]), 0), 1);
    EXPECT_EQ(s.select(GEO_Edge(p[5], p[0]), 0), 2);
    // A polygon using one point twice toggles it twice.
    GEO_PrimPoly *twice = gqtest::poly(d, p, {12, 13, 12});
    EXPECT_EQ(s.toggle(twice, 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({0, 5, 6, 9, 10, 13}));
    EXPECT_EQ(s.deselectLast(), 1);
}

TEST(GU_PointSelectionTest, CopiesLieOffsetsApartAndBecomeTheSelection)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_PointSelection s(&d, "g", 0, "sel");
    s.select(d.point(1), 0);
    s.updateClosures();
    UT_Vector3 step(1, 0, 0);
    EXPECT_EQ(s.copySelected(0, &step, nullptr), -1);
    EXPECT_EQ(s.copySelected(3, &step, nullptr), 0);
    ASSERT_EQ(d.numPoints(), 7u);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(d.point(unsigned(4 + k))->getPos().x(), 1.0f + k);
    EXPECT_STREQ(s.getGroup()->getName(), "g_copy");
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({4, 5, 6}));
    EXPECT_EQ(d.pointGroups().find("g"), nullptr);
}

TEST(GU_PointSelectionTest, DeletingPointsRemovesVerticesThenEmptyPrimitives)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 1);
    GEO_Point *loose = d.appendPoint();
    gqtest::poly(d, p, {0, 1}, false);
    GU_PointSelection s(&d, "g", 0, "sel");
    EXPECT_EQ(s.deleteSelected(), -1);
    s.select(p[0], 0);
    s.select(p[1], 0);
    s.select(loose, 0);
    s.updateClosures();
    EXPECT_EQ(s.deleteSelected(), 0);
    // The quad keeps two vertices, the segment lost both and went.
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.primitive(0)->getVertexCount(), 2);
    EXPECT_EQ(d.numPoints(), 2u);
    EXPECT_EQ(s.entries(), 0);
}

TEST(GU_PointSelectionTest, ExtrusionRefusesOneDivision)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_PointSelection s(&d, "g", 0, "sel");
    s.select(d.point(0), 0);
    GU_SelectionExtrudeParms p;
    p.direction.assign(0, 0, 1);
    p.distance = 2;
    p.divisions = 1;
    EXPECT_EQ(s.extrude(p), -1);
    p.divisions = 3;
    EXPECT_EQ(s.extrude(p), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.primitive(1)->getVertexCount(), 3);
    EXPECT_FLOAT_EQ(d.primitive(1)->getVertex(1).getPos().z(), 1.0f);
    EXPECT_FLOAT_EQ(d.primitive(1)->getVertex(2).getPos().z(), 2.0f);
}

TEST(GU_PointSelectionTest, PickPositionOnThePointOrItsNormal)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_PointSelection s(&d, "g", 0, "sel");
    GU_PickElement e;
    e.element = d.point(3);
    UT_Vector3 pos, n;
    int onNormal = 1, bits = GU_PICK_POINT;
    EXPECT_EQ(s.getPickPosition(e, &bits, UT_Vector3(0, 0, 5), UT_Vector3(0, 0, -1), pos, onNormal,
                                n, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(onNormal, 0);
    EXPECT_FLOAT_EQ(pos.x(), 1.0f);
    // Along the normal (0, 0, 1): the ray x = 1, y = 1 + t at height 3.
    int off = d.addNormalAttribute(0);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        float *f = d.point(i)->getData().floatAt(off);
        f[0] = 0, f[1] = 0, f[2] = 1;
    }
    bits = GU_PICK_POINT_NORMAL;
    EXPECT_EQ(s.getPickPosition(e, &bits, UT_Vector3(1, -5, 3), UT_Vector3(0, 1, 0), pos, onNormal,
                                n, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(onNormal, 1);
    EXPECT_NEAR(pos.z(), 3.0f, 1e-5);
}

TEST(GU_PointSelectionTest, FindPickedDoesNotChangeTheSelection)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PointSelection s(&d, "g", 0, "sel");
    s.select(d.point(2), 0);
    std::vector<int> buf = records(GU_PICK_POINT, {2, 3});
    GU_PickBuffer pb{buf.data(), int(buf.size()), 2};
    EXPECT_EQ(s.findPicked(pb, 1, nullptr, nullptr).element, d.point(2));
    EXPECT_EQ(s.findPicked(pb, 0, nullptr, nullptr).element, d.point(3));
    EXPECT_EQ(s.entries(), 1);
}

// Moving along the normals: each selected point moves by its own normal,
// made unit length unless it is (nearly) zero, times the distance; the
// others stay, and without normals nothing moves.
TEST(GU_PointSelectionTest, MovingAlongNormalsUsesEachPointsUnitNormal)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    GU_PointSelection s(&d, "g", 0, "sel");
    for (unsigned i : {0u, 1u, 3u})
        s.select(d.point(i), 0);
    s.updateClosures();
    s.moveAlongNormal(3);
    for (unsigned i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(d.point(i)->getPos().z(), 0.0f) << i;
    const int off = d.addNormalAttribute(0);
    const float normals[4][3] = {{0, 0, 2}, {0.6f, 0, 0.8f}, {0, 0, 5}, {0, 0, 0}};
    for (unsigned i = 0; i < 4; i++) {
        float *f = d.point(i)->getData().floatAt(off);
        f[0] = normals[i][0], f[1] = normals[i][1], f[2] = normals[i][2];
    }
    s.moveAlongNormal(3);
    // (0, 0, 2) -> (0, 0, 3); (0.6, 0, 0.8) is unit -> (1.8, 0, 2.4) added
    // to (1, 0, 0); point 2 is not selected; a zero normal moves nothing.
    const float want[4][3] = {{0, 0, 3}, {2.8f, 0, 2.4f}, {0, 1, 0}, {1, 1, 0}};
    for (unsigned i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &p = d.point(i)->getPos();
        EXPECT_NEAR(p.x(), want[i][0], 1e-6f);
        EXPECT_NEAR(p.y(), want[i][1], 1e-6f);
        EXPECT_NEAR(p.z(), want[i][2], 1e-6f);
        EXPECT_FLOAT_EQ(p.w(), 1.0f);
    }
}

// A surface over selected points is one polygon on those points in group
// order, closed only when the record's wrap is 1.
TEST(GU_PointSelectionTest, BuildSurfaceMakesOnePolygonInGroupOrder)
{
    struct Case {
        const char *name;
        int wrap, closed;
    } cases[] = {{"open", 0, 0}, {"closed", 1, 1}, {"wrap when closed counts as open", 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        gqtest::grid(d, 1);
        GU_PointSelection s(&d, "g", 0, "sel");
        GU_SkinNetworkParms parms;
        GU_CapParms caps;
        GEO_Primitive *result = nullptr;
        EXPECT_EQ(s.buildSurface(parms, caps, result, nullptr), -1);
        for (unsigned i : {3u, 0u, 2u})
            s.select(d.point(i), 1);
        parms.vWrap = c.wrap;
        ASSERT_EQ(s.buildSurface(parms, caps, result, nullptr), 0);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(d.numPoints(), 4u);
        ASSERT_EQ(d.numPrimitives(), 2u);
        auto *poly = dynamic_cast<GEO_Face *>(result);
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->isClosed(), c.closed);
        ASSERT_EQ(poly->getVertexCount(), 3);
        const unsigned want[3] = {3, 0, 2};
        for (unsigned k = 0; k < 3; k++)
            EXPECT_EQ(poly->getVertex(k).getPt(), d.point(want[k])) << k;
    }
}

// Extruding along normals takes each point's own normal times the
// distance, not made unit; without a normal attribute the computed
// normals go into "internalN", which stays.
TEST(GU_PointSelectionTest, ExtrusionAlongNormals)
{
    for (int given = 0; given < 2; given++) {
        SCOPED_TRACE(given ? "with N" : "without N");
        GU_Detail d;
        gqtest::grid(d, 1);
        if (given) {
            const int off = d.addNormalAttribute(0);
            for (unsigned i = 0; i < 4; i++) {
                float *f = d.point(i)->getData().floatAt(off);
                f[0] = 0, f[1] = 0, f[2] = -3;
            }
        }
        GU_PointSelection s(&d, "g", 0, "sel");
        s.select(d.point(1), 0);
        GU_SelectionExtrudeParms p;
        p.direction.assign(1, 0, 0);
        p.distance = 2;
        p.useNormals = 1;
        p.divisions = 3;
        EXPECT_EQ(s.extrude(p), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        const GEO_Primitive *line = d.primitive(1);
        ASSERT_EQ(line->getVertexCount(), 3);
        // The unit normal of the flat quad is (0, 0, +-1).
        const float far = given ? -6.0f : 2.0f;
        const UT_Vector4 &end = line->getVertex(2).getPos();
        EXPECT_FLOAT_EQ(end.x(), 1.0f);
        EXPECT_FLOAT_EQ(end.y(), 0.0f);
        EXPECT_FLOAT_EQ(given ? end.z() : std::fabs(end.z()), far);
        EXPECT_FLOAT_EQ(line->getVertex(1).getPos().z(), end.z() / 2);
        EXPECT_EQ(d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) >= 0,
                  !given);
        EXPECT_EQ(s.entries(), 1);
    }
}

// A copy's new group is internal and ordered exactly when the selection
// group is, and its points carry the sources' attribute values.
TEST(GU_PointSelectionTest, CopiesFollowTheGroupsKindAndKeepAttributes)
{
    for (int user = 0; user < 2; user++) {
        SCOPED_TRACE(user ? "a user's ordered group" : "its own unordered group");
        GU_Detail d;
        gqtest::grid(d, 1);
        const int cd = d.addDiffuseAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; i < 4; i++)
            d.point(i)->getData().floatAt(cd)[0] = 0.25f * float(i);
        std::unique_ptr<GU_PointSelection> s;
        if (user) {
            GB_PointGroup *g = d.pointGroups().newGroup("mine", 0);
            s = std::make_unique<GU_PointSelection>(&d, g, "sel");
            s->select(d.point(3), 1);
            s->select(d.point(1), 1);
        } else {
            s = std::make_unique<GU_PointSelection>(&d, "g", 0, "sel");
            s->select(d.point(3), 0);
            s->select(d.point(1), 0);
        }
        ASSERT_EQ(s->copySelected(1, nullptr, user ? "picked" : nullptr), 0);
        GB_Group *g = s->getGroup();
        EXPECT_STREQ(g->getName(), user ? "picked" : "g_copy");
        EXPECT_EQ(g->isInternal(), user ? 0 : 1);
        EXPECT_EQ(g->isOrdered() != 0, user != 0);
        EXPECT_EQ(s->ownsGroup(), 1);
        // The user's group stays; the selection's own was destroyed.
        EXPECT_EQ(d.pointGroups().find("mine") != nullptr, user != 0);
        ASSERT_EQ(d.numPoints(), 6u);
        // Group order: 3 then 1 when ordered, list order 1 then 3 otherwise.
        const unsigned from[2] = {user ? 3u : 1u, user ? 1u : 3u};
        for (unsigned k = 0; k < 2; k++) {
            SCOPED_TRACE(k);
            const GEO_Point *np = d.point(4 + k);
            EXPECT_TRUE(g->contains(np));
            EXPECT_FLOAT_EQ(np->getData().floatAt(cd)[0], 0.25f * float(from[k]));
            EXPECT_FLOAT_EQ(np->getPos().x(), d.point(from[k])->getPos().x());
            EXPECT_FLOAT_EQ(np->getPos().y(), d.point(from[k])->getPos().y());
        }
    }
}

// Showing another group: adopted it becomes the selection (not owned, the
// own group destroyed); otherwise its members are copied. Assigning a point
// selection copies its members and both closures.
TEST(GU_PointSelectionTest, SetGroupAndAssign)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GB_PointGroup *other = d.pointGroups().newGroup("other", 0);
    for (unsigned i : {5u, 6u})
        other->add(d.point(i));
    GU_PointSelection s(&d, "g", 0, "sel");
    s.select(d.point(0), 0);
    s.setGroup(other, 0);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({5, 6}));
    EXPECT_STREQ(s.getGroup()->getName(), "g");
    EXPECT_EQ(members(d, s.findPrimGroup(), true), std::vector<int>({0, 1, 2, 3, 4, 5}));
    s.setGroup(other, 1);
    EXPECT_EQ(s.getGroup(), other);
    EXPECT_EQ(s.ownsGroup(), 0);
    EXPECT_EQ(d.pointGroups().find("g"), nullptr);

    GU_PointSelection t(&d, "t", 0, "tsel");
    t.select(d.point(15), 0);
    t.updateClosures();
    t.assignFrom(s);
    EXPECT_EQ(members(d, t.getGroup(), false), std::vector<int>({5, 6}));
    EXPECT_EQ(members(d, t.findPointGroup(), false), std::vector<int>({5, 6}));
    EXPECT_EQ(members(d, t.findPrimGroup(), true), std::vector<int>({0, 1, 2, 3, 4, 5}));
}

// A copy asked into the name of a group the detail already has (the
// selection's own, or a user's) is refused before anything changes: the
// copy would empty that group, and the selection would own and later
// destroy it.
TEST(GU_PointSelectionTest, CopiesIntoATakenNameAreRefused)
{
    const char *names[] = {"g", "keep"};
    for (int prims = 0; prims < 2; prims++)
        for (const char *name : names) {
            SCOPED_TRACE(std::string(prims ? "primitives, " : "points, ") + name);
            GU_Detail d;
            gqtest::grid(d, 1);
            std::unique_ptr<GU_ElementSelection> s;
            GB_Group *keep;
            if (prims) {
                keep = d.primitiveGroups().newGroup("keep", 0);
                keep->add(d.primitive(0));
                s = std::make_unique<GU_PrimSelection>(&d, "g", 0, "sel");
                s->select(d.primitive(0), 0);
            } else {
                keep = d.pointGroups().newGroup("keep", 0);
                keep->add(d.point(2));
                s = std::make_unique<GU_PointSelection>(&d, "g", 0, "sel");
                s->select(d.point(1), 0);
            }
            s->updateClosures();
            GB_Group *own = s->getGroup();
            EXPECT_EQ(s->copySelected(1, nullptr, name), -1);
            EXPECT_EQ(d.numPoints(), 4u);
            EXPECT_EQ(d.numPrimitives(), 1u);
            EXPECT_EQ(s->getGroup(), own);
            EXPECT_EQ(s->entries(), 1);
            EXPECT_EQ(members(d, keep, prims != 0), std::vector<int>({prims ? 0 : 2}));
            s.reset();
            const GB_Group *left = prims ? static_cast<GB_Group *>(d.primitiveGroups().find("keep"))
                                         : static_cast<GB_Group *>(d.pointGroups().find("keep"));
            EXPECT_EQ(left, keep);
        }
}

// A selection that lost its group reads a stream into a new internal group
// "no_selected_points", which it does not own; the group record then names
// it. A stream that ends before the record leaves the made group.
TEST(GU_PointSelectionTest, LoadingWithoutAGroupMakesOne)
{
    for (int whole = 0; whole < 2; whole++) {
        SCOPED_TRACE(whole ? "whole stream" : "no group record");
        GU_Detail d;
        gqtest::grid(d, 3);
        GU_PointSelection s(&d, "g", 0, "sel");
        s.destroyGroups();
        ASSERT_EQ(s.getGroup(), nullptr);
        const std::string text = selstream::group(0, "g", 16, {2, 7});
        std::istringstream is(whole ? text : selstream::header(0));
        EXPECT_EQ(s.load(is, 0), whole ? 0 : -1);
        ASSERT_NE(s.getGroup(), nullptr);
        EXPECT_STREQ(s.getGroup()->getName(), whole ? "g" : "no_selected_points");
        EXPECT_EQ(s.getGroup()->isInternal(), 1);
        EXPECT_EQ(s.ownsGroup(), 0);
        if (whole) {
            EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({2, 7}));
            EXPECT_EQ(members(d, s.findPrimGroup(), true), std::vector<int>({1, 2, 5}));
        }
    }
}

// The whole-selection operations on a 2 x 2 grid (points (c, r) numbered
// row by row; quads 0 {0 1 4 3}, 1 {1 2 5 4}, 2 {3 4 7 6}, 3 {4 5 8 7}):
// selectAll and toggleAll answer 0 with nothing to do, the group combiners
// leave the group and both closures as the set operation says, and the
// box, the extracted detail and the moves cover only the selected points.
TEST(GU_PointSelectionTest, WholeSelectionOperations)
{
    {
        GU_Detail empty;
        GU_PointSelection s(&empty, "g", 0, "sel");
        EXPECT_EQ(s.selectAll(), 0);
        EXPECT_EQ(s.toggleAll(), 0);
    }
    struct Case {
        const char *name;
        std::vector<int> before;
        int result;
        std::vector<int> after, prims;
    } cases[] = {
        {"select all", {1, 2}, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3}},
        {"select all when all are", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3}},
        {"toggle all", {0, 4}, 1, {1, 2, 3, 5, 6, 7, 8}, {0, 1, 2, 3}},
        {"toggle all of none", {}, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3}},
        // The group {2, 5} against the selection {0, 1, 2}.
        {"union", {0, 1, 2}, -1, {0, 1, 2, 5}, {0, 1, 3}},
        {"subtract", {0, 1, 2}, -1, {0, 1}, {0, 1}},
        {"intersect", {0, 1, 2}, -1, {2}, {1}},
        {"xor", {0, 1, 2}, -1, {0, 1, 5}, {0, 1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        gqtest::grid(d, 2);
        GU_PointSelection s(&d, "g", 0, "sel");
        for (int n : c.before)
            s.select(d.point(unsigned(n)), 0);
        s.updateClosures();
        GB_PointGroup *other = d.pointGroups().newGroup("other", 0);
        other->add(d.point(2));
        other->add(d.point(5));
        const std::string name = c.name;
        if (name == "union")
            s.unionGroup(*other);
        else if (name == "subtract")
            s.subtractGroup(*other);
        else if (name == "intersect")
            s.intersectGroup(*other);
        else if (name == "xor")
            s.xorGroup(*other);
        else if (name.rfind("select", 0) == 0)
            EXPECT_EQ(s.selectAll(), c.result);
        else
            EXPECT_EQ(s.toggleAll(), c.result);
        EXPECT_EQ(members(d, s.getGroup(), false), c.after);
        EXPECT_EQ(members(d, s.findPointGroup(), false), c.after);
        EXPECT_EQ(members(d, s.findPrimGroup(), true), c.prims);
        EXPECT_EQ(members(d, other, false), std::vector<int>({2, 5}));
    }

    GU_Detail d;
    gqtest::grid(d, 2);
    GU_PointSelection s(&d, "g", 0, "sel");
    s.select(d.point(1), 0);
    s.select(d.point(5), 0);
    s.updateClosures();
    UT_BoundingBox box;
    EXPECT_EQ(s.getBBox(box), 1);
    EXPECT_FLOAT_EQ(box.xmin, 1);
    EXPECT_FLOAT_EQ(box.xmax, 2);
    EXPECT_FLOAT_EQ(box.ymin, 0);
    EXPECT_FLOAT_EQ(box.ymax, 1);
    std::unique_ptr<GU_Detail> part = s.extractDetail();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->numPrimitives(), 0u);
    ASSERT_EQ(part->numPoints(), 2u);
    EXPECT_FLOAT_EQ(part->point(0)->getPos().x(), 1);
    EXPECT_FLOAT_EQ(part->point(1)->getPos().x(), 2);
    EXPECT_FLOAT_EQ(part->point(1)->getPos().y(), 1);
    // translate, then a scale by 2 about the origin: points 1 (1, 0, 0)
    // and 5 (2, 1, 0) go to (2, 0, 4) and (4, 2, 4); the others stay.
    s.translate(UT_Vector3(0, 0, 2));
    UT_Matrix4 twice;
    twice.identity();
    twice = twice.scale(2, 2, 2);
    s.transform(twice, 0);
    for (unsigned i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &p = d.point(i)->getPos();
        const float x = float(i % 3), y = float(i / 3);
        const bool moved = i == 1 || i == 5;
        EXPECT_FLOAT_EQ(p.x(), moved ? 2 * x : x);
        EXPECT_FLOAT_EQ(p.y(), moved ? 2 * y : y);
        EXPECT_FLOAT_EQ(p.z(), moved ? 4.0f : 0.0f);
        EXPECT_FLOAT_EQ(p.w(), 1.0f);
    }
}

// -- Primitives ---------------------------------------------------------------

TEST(GU_PrimSelectionTest, PickingByModeAndTheSharedGroup)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GU_PrimSelection s(&d, "_dm_sprim_", 0, "selectedPrims");
    std::vector<int> buf = records(GU_PICK_PRIMITIVE, {4, 4});
    GU_PickElement first;
    // Twice in toggle mode: selected, then deselected again.
    EXPECT_EQ(s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), 2}, first,
                             GU_MODE_TOGGLE, nullptr, nullptr),
              1);
    EXPECT_EQ(s.entries(), 0);
    buf = records(GU_PICK_PRIMITIVE, {4});
    s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), 1}, first, GU_MODE_ADD, nullptr,
                   nullptr);
    EXPECT_EQ(members(d, s.findPointGroup(), false), std::vector<int>({5, 6, 9, 10}));
    // Every other quad touches the middle one.
    EXPECT_EQ(members(d, s.sharedGroup(), true), std::vector<int>({0, 1, 2, 3, 5, 6, 7, 8}));
    // Point records do not count for primitives.
    buf = records(GU_PICK_POINT, {0});
    EXPECT_EQ(s.selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), 1}, first,
                             GU_MODE_REPLACE, nullptr, nullptr),
              0);
}

TEST(GU_PrimSelectionTest, SteppingBackwards)
{
    struct Case {
        std::vector<int> before;
        std::vector<int> after;
    } cases[] = {{{0, 7}, {0, 6, 7}}, {{0}, {0, 7}}};
    for (const Case &c : cases) {
        GU_Detail d;
        auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        for (int i = 0; i < 8; i++)
            gqtest::poly(d, p, {0, 1, 2});
        GU_PrimSelection s(&d, "g", 0, "sel");
        for (int n : c.before)
            s.select(d.primitive(unsigned(n)), 0);
        GU_PickElement first;
        EXPECT_EQ(s.selectPrevious(first, GU_MODE_ADD, 0, 0), 1);
        EXPECT_EQ(members(d, s.getGroup(), true), c.after);
    }
}

TEST(GU_PrimSelectionTest, PointAndEdgeFormsReachEveryUser)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 3);
    GU_PrimSelection s(&d, "g", 0, "sel");
    EXPECT_EQ(s.select(p[5], 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), true), std::vector<int>({0, 1, 3, 4}));
    // Either point of the edge, not only both.
    EXPECT_EQ(s.deselect(GEO_Edge(p[0], p[15]), 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), true), std::vector<int>({1, 3, 4}));
}

TEST(GU_PrimSelectionTest, DeselectByType)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 1);
    GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1);
    struct Case {
        int keep;
        int result;
        std::vector<int> after;
    } cases[] = {{1, 1, {0}}, {0, 1, {1}}};
    for (const Case &c : cases) {
        GU_PrimSelection s(&d, "g", 1, "sel");
        s.select(d.primitive(0), 0);
        s.select(d.primitive(1), 0);
        EXPECT_EQ(s.deselectByType(GEOPRIMPOLY, c.keep), c.result);
        EXPECT_EQ(members(d, s.getGroup(), true), c.after);
        // Nothing more to drop: 0.
        EXPECT_EQ(s.deselectByType(GEOPRIMPOLY, c.keep), 0);
    }
}

TEST(GU_PrimSelectionTest, CopyAndDelete)
{
    GU_Detail d;
    gqtest::grid(d, 2);
    GU_PrimSelection s(&d, "g", 0, "sel");
    s.select(d.primitive(3), 0);
    s.updateClosures();
    UT_Vector3 off(0, 0, 1);
    EXPECT_EQ(s.copySelected(2, &off, nullptr), 0);
    ASSERT_EQ(d.numPrimitives(), 6u);
    EXPECT_STREQ(s.getGroup()->getName(), "g_copy");
    EXPECT_EQ(members(d, s.getGroup(), true), std::vector<int>({4, 5}));
    EXPECT_FLOAT_EQ(d.primitive(4)->getVertex(0).getPos().z(), 0.0f);
    EXPECT_FLOAT_EQ(d.primitive(5)->getVertex(0).getPos().z(), 1.0f);
    EXPECT_EQ(s.deleteSelected(), 0);
    EXPECT_EQ(d.numPrimitives(), 4u);
    EXPECT_EQ(d.numPoints(), 9u);
    EXPECT_EQ(s.deleteSelected(), -1);
}

// The copies' group follows the selection group's kind: a visible group
// with an ordered member list gives a visible "_copy" group listed in
// order. The new group becomes the selection and is owned (it goes with the
// selection); the old one, not owned, stays in the detail.
TEST(GU_PrimSelectionTest, CopiesTakeTheGroupsKindAndTheOldGroupStays)
{
    GU_Detail d;
    gqtest::grid(d, 2);
    GB_PrimitiveGroup *vis = d.primitiveGroups().newGroup("vis", 0);
    ASSERT_NE(vis, nullptr);
    vis->add(d.primitive(3), 1);
    vis->add(d.primitive(1), 1);
    {
        GU_PrimSelection s(&d, "vis", 0, "sel");
        ASSERT_EQ(s.getGroup(), vis);
        EXPECT_EQ(s.copySelected(1, nullptr, nullptr), 0);
        GB_PrimitiveGroup *copy = d.primitiveGroups().find("vis_copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(s.getGroup(), copy);
        EXPECT_EQ(copy->isInternal(), 0);
        EXPECT_NE(copy->isOrdered(), 0);
        // Copy 0 of each in group order: 3 then 1, appended as 4 and 5.
        EXPECT_EQ(members(d, copy, true), std::vector<int>({4, 5}));
        EXPECT_EQ(d.primitive(4)->getVertex(0).getPos(), d.primitive(3)->getVertex(0).getPos());
        EXPECT_EQ(d.primitive(5)->getVertex(0).getPos(), d.primitive(1)->getVertex(0).getPos());
        EXPECT_EQ(d.primitiveGroups().find("vis"), vis);
        EXPECT_EQ(members(d, vis, true), std::vector<int>({1, 3}));
    }
    EXPECT_EQ(d.primitiveGroups().find("vis_copy"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("vis"), vis);
}

// Assigning takes the other selection's primitives: from a point selection
// the primitives that use its points, from a primitive selection its own
// members with its closures. On a 3 x 3 grid of quads (points 4 j + i),
// point 5 is used by quads 0, 1, 3 and 4; quad 4 alone has points 5, 6, 9
// and 10, which every other quad shares.
TEST(GU_PrimSelectionTest, AssignTakesTheOthersPrimitivesAndClosures)
{
    struct Case {
        const char *what;
        bool fromPoints;
        int element;
        std::vector<int> group, points, shared;
    } cases[] = {
        {"from points", true, 5, {0, 1, 3, 4}, {0, 1, 2, 4, 5, 6, 8, 9, 10}, {2, 5, 6, 7, 8}},
        {"from primitives", false, 4, {4}, {5, 6, 9, 10}, {0, 1, 2, 3, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto p = gqtest::grid(d, 3);
        GU_PrimSelection s(&d, "g", 0, "sel");
        s.select(d.primitive(8), 0);
        s.updateClosures();
        if (c.fromPoints) {
            GU_PointSelection o(&d, "gp", 0, "other");
            o.select(p[unsigned(c.element)], 0);
            s.assign(o);
        } else {
            GU_PrimSelection o(&d, "gq", 0, "other");
            o.select(d.primitive(unsigned(c.element)), 0);
            s.assign(o);
        }
        EXPECT_EQ(members(d, s.getGroup(), true), c.group);
        EXPECT_EQ(members(d, s.findPrimGroup(), true), c.group);
        EXPECT_EQ(members(d, s.findPointGroup(), false), c.points);
        EXPECT_EQ(members(d, s.sharedGroup(), true), c.shared);
    }
}

TEST(GU_PrimSelectionTest, PickPositionFallsBackToTheGrownBox)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}});
    GEO_PrimPoly *seg = gqtest::poly(d, p, {0, 1}, false);
    GU_PrimSelection s(&d, "g", 0, "sel");
    GU_PickElement e;
    e.element = seg;
    UT_Vector3 pos, n;
    int onNormal = 0, bits = 0;
    // A ray just past the flat box hits it once the box has grown: each
    // growth adds f times the current extent plus f times the largest
    // extent (1) on both sides, f from 0.01 doubling. Heights of the hit
    // from a transcription of those steps: one, two and three growths.
    const struct {
        float y, wantZ;
    } past[] = {{0.001f, 0.01f}, {0.015f, 0.0304f}, {0.05f, 0.072832f}};
    for (const auto &c : past) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(s.getPickPosition(e, &bits, UT_Vector3(0.5f, c.y, 5), UT_Vector3(0, 0, -1),
                                    pos, onNormal, n, 0, nullptr, nullptr),
                  1);
        EXPECT_NEAR(pos.x(), 0.5f, 1e-5);
        EXPECT_NEAR(pos.y(), c.y, 1e-5);
        EXPECT_NEAR(pos.z(), c.wantZ, 1e-5);
    }
    // A ray beyond the box grown ten times (about 1600 units along x),
    // pointing away: the centre of the grown box.
    EXPECT_EQ(s.getPickPosition(e, &bits, UT_Vector3(5000, 0, 0), UT_Vector3(1, 0, 0), pos,
                                onNormal, n, 0, nullptr, nullptr),
              1);
    EXPECT_NEAR(pos.x(), 0.5f, 1e-5);
    EXPECT_NEAR(pos.y(), 0.0f, 1e-5);
}

// A pick on the primitive itself meets it where the ray does; a pick on its
// normal decoration answers the point of the normal line through the
// centre that passes nearest the ray. Values worked by hand for a triangle
// in z = 0 with its centre at (1/3, 1/3, 0).
TEST(GU_PrimSelectionTest, PickPositionOnThePrimitiveOrItsNormal)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *tri = gqtest::poly(d, p, {0, 1, 2});
    GU_PrimSelection s(&d, "g", 0, "sel");
    GU_PickElement e;
    e.element = tri;
    const float third = 1.0f / 3.0f;
    struct Case {
        const char *id;
        int bits;
        UT_Vector3 origin, dir, want;
        int onNormal;
    } cases[] = {
        {"on the face", GU_PICK_PRIMITIVE, {0.2f, 0.2f, 5}, {0, 0, -1}, {0.2f, 0.2f, 0}, 0},
        {"on the normal", GU_PICK_PRIM_NORMAL, {5, third, 2}, {-1, 0, 0}, {third, third, 2}, 1},
        // A ray along the normal never passes the normal line at one
        // point: the (flat) box answers, where the ray meets z = 0.
        {"along the normal: the box", GU_PICK_PRIM_NORMAL, {0.2f, 0.2f, 5}, {0, 0, -1},
         {0.2f, 0.2f, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        UT_Vector3 pos(9, 9, 9), n;
        int onNormal = -1, bits = c.bits;
        EXPECT_EQ(s.getPickPosition(e, &bits, c.origin, c.dir, pos, onNormal, n, 1, nullptr,
                                    nullptr),
                  1);
        EXPECT_EQ(onNormal, c.onNormal);
        // The normal is handed back whether or not its line answers.
        if (c.bits == GU_PICK_PRIM_NORMAL) {
            EXPECT_NEAR(std::fabs(n.z()), 1.0f, 1e-6);
        }
        EXPECT_NEAR(pos.x(), c.want.x(), 1e-5);
        EXPECT_NEAR(pos.y(), c.want.y(), 1e-5);
        EXPECT_NEAR(pos.z(), c.want.z(), 1e-5);
    }
}

// Saving a primitive selection keeps the full transforms of its spheres
// (and the other quadric types) in the primitive attribute
// "gu_quadricXformStash"; restoring sets them back, along with the points.
// A polygon has no transform to keep.
TEST(GU_PrimSelectionTest, SavedPositionsKeepTheSpheresTransforms)
{
    GU_Detail d;
    GU_SphereParms sp;
    sp.detail = &d;
    sp.transform.identity();
    sp.transform = sp.transform.scale(2, 3, 4);
    GEO_Primitive *sphere = GU_PrimSphere::build(sp, GEOPRIMSPHERE);
    ASSERT_NE(sphere, nullptr);
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *tri = gqtest::poly(d, p, {0, 1, 2});
    GU_PrimSelection s(&d, "g", 0, "sel");
    s.select(sphere, 0);
    s.select(tri, 0);
    s.updateClosures();
    EXPECT_EQ(s.restorePositions(), -1); // nothing saved yet
    s.savePositions();
    EXPECT_GE(d.findAttribute("gu_quadricXformStash", 64, GB_ATTRIB_INTERNAL, GEO_PRIMITIVE_DICT),
              0);

    UT_Matrix4 grow;
    grow.identity();
    grow = grow.scale(5, 5, 5);
    s.transform(grow, 0);
    auto *t = dynamic_cast<GEO_TransformPrim *>(sphere);
    ASSERT_NE(t, nullptr);
    UT_Matrix4 m;
    t->getTransform4(m);
    ASSERT_NEAR(m(0, 0), 10.0f, 1e-5); // the move did reach the sphere
    EXPECT_FLOAT_EQ(p[1]->getPos().x(), 5.0f);

    EXPECT_EQ(s.restorePositions(), 0);
    t->getTransform4(m);
    const float want[3] = {2, 3, 4};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            SCOPED_TRACE(::testing::Message() << r << "," << c);
            EXPECT_NEAR(m(r, c), r == c ? (r < 3 ? want[r] : 1.0f) : 0.0f, 1e-6);
        }
    EXPECT_FLOAT_EQ(p[1]->getPos().x(), 1.0f);

    // A selection left without a group still adds the stash on saving.
    GU_Detail other;
    GU_PrimSelection none(&other, "g", 0, "sel");
    none.destroyGroups();
    none.savePositions();
    EXPECT_GE(other.findAttribute("gu_quadricXformStash", 64, GB_ATTRIB_INTERNAL,
                                  GEO_PRIMITIVE_DICT),
              0);
    EXPECT_EQ(none.restorePositions(), 0);
}

// Moving along the normals takes the selected primitives one after the
// other: each one's unit normal times the distance moves its points, so the
// two points an edge shares move twice, and the second normal is that of
// the triangle the first move tilted. Unselected primitives do not move.
// Two coplanar triangles share the edge 0-1; a third, unselected one
// shares point 2 only and owns point 4. The positions come from a
// transcription of the Newell normal and the moves in numpy.
TEST(GU_PrimSelectionTest, MovingAlongNormalsMovesSharedPointsOnceForEachPrimitive)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, -1, 0}, {-1, 1, 0}});
    GEO_PrimPoly *a = gqtest::poly(d, p, {0, 1, 2});
    GEO_PrimPoly *b = gqtest::poly(d, p, {1, 0, 3});
    gqtest::poly(d, p, {2, 0, 4});
    GU_PrimSelection s(&d, "g", 0, "sel");
    s.select(a, 0);
    s.select(b, 0);
    s.updateClosures();
    s.moveAlongNormal(2);
    const float want[5][3] = {{0, -1.788854382f, -2.894427191f},
                              {1, -1.788854382f, -2.894427191f},
                              {0, 1, -2},
                              {1, -2.788854382f, -0.894427191f},
                              {-1, 1, 0}};
    for (unsigned i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &q = p[i]->getPos();
        EXPECT_NEAR(q.x(), want[i][0], 1e-5);
        EXPECT_NEAR(q.y(), want[i][1], 1e-5);
        EXPECT_NEAR(q.z(), want[i][2], 1e-5);
    }
    EXPECT_EQ(d.primitiveGroups().find("_prim_on_normal_"), nullptr);
}

// Reversing turns faces and hulls (type bits 0xff) and leaves the others:
// the triangle's normal flips, the mesh reverses both directions (its
// corner points swap diagonally), the sphere keeps its transform.
TEST(GU_PrimSelectionTest, ReverseTurnsOnlyFacesAndHulls)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *tri = gqtest::poly(d, p, {0, 1, 2});
    GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1);
    const float quad[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            mesh->getVertex(r, c).getPt()->setPos(
                UT_Vector4(quad[2 * r + c][0], quad[2 * r + c][1], 0, 1));
    GU_SphereParms sp;
    sp.detail = &d;
    sp.transform.identity();
    GEO_Primitive *sphere = GU_PrimSphere::build(sp, GEOPRIMSPHERE);
    ASSERT_NE(sphere, nullptr);
    const UT_Vector3 triBefore = tri->computeNormal();
    ASSERT_NEAR(std::fabs(triBefore.z()), 1.0f, 1e-6);
    GEO_Point *corner[2][2];
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            corner[r][c] = mesh->getVertex(r, c).getPt();
    GU_PrimSelection s(&d, "g", 0, "sel");
    s.select(tri, 0);
    s.select(mesh, 0);
    s.select(sphere, 0);
    s.reverse();
    EXPECT_NEAR(tri->computeNormal().z(), -triBefore.z(), 1e-6);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            EXPECT_EQ(mesh->getVertex(r, c).getPt(), corner[1 - r][1 - c]) << r << "," << c;
    UT_Matrix4 m;
    dynamic_cast<GEO_TransformPrim *>(sphere)->getTransform4(m);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(m(r, c), r == c ? 1.0f : 0.0f) << r << "," << c;
}

// Skinning takes the selected primitives as the sections, a second plain
// primitive selection's members as the other family; an empty selection
// gives way to the second, and a group kind lends nothing. Three open
// polylines of three points at z = 0, 1, 2 are the sections here, and a
// mesh (primitive 3) cannot join them.
TEST(GU_PrimSelectionTest, SkinsTheSelectedSectionsAndCapsThem)
{
    struct Case {
        const char *name;
        std::vector<int> first, second;
        int secondKind; // GU_SELECT_PRIM or GU_SELECT_PRIM_GROUP
        int caps;       // a faceted cap on the first row
        int result;
        std::vector<float> rowZ; // the rows of the new surface
    };
    const Case cases[] = {
        {"the selection alone", {0, 1, 2}, {}, GU_SELECT_PRIM, 0, 0, {0, 1, 2}},
        {"an empty one gives way to the second", {}, {1, 2}, GU_SELECT_PRIM, 0, 0, {1, 2}},
        {"a group kind lends nothing", {0, 2}, {1}, GU_SELECT_PRIM_GROUP, 0, 0, {0, 2}},
        {"capped", {0, 1, 2}, {}, GU_SELECT_PRIM, 1, 0, {0, 1, 2}},
        {"a curve and a mesh cannot be skinned together", {0, 3}, {}, GU_SELECT_PRIM, 0, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (int z = 0; z < 3; z++) {
            auto pts = gqtest::addPoints(d, {{0, 0, float(z)}, {1, 0, float(z)}, {2, 0, float(z)}});
            gqtest::poly(d, pts, {0, 1, 2}, false);
        }
        ASSERT_NE(GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1), nullptr);
        GU_PrimSelection s(&d, "g", 0, "sel");
        for (int i : c.first)
            s.select(d.primitive(unsigned(i)), 0);
        std::unique_ptr<GU_PrimSelection> other;
        if (c.secondKind == GU_SELECT_PRIM)
            other = std::make_unique<GU_PrimSelection>(&d, "g2", 0, "sel2");
        else
            other = std::make_unique<GU_PrimGroupSelection>(&d, "g2", 0, "sel2");
        for (int i : c.second)
            other->select(d.primitive(unsigned(i)), 0);
        GU_SkinNetworkParms skin;
        skin.keepPrimitives = 1;
        skin.vOrder = 2;
        GU_CapParms caps;
        if (c.caps)
            caps.type[GU_CAP_FIRST_U] = GU_CAP_FACETED;
        const unsigned before = d.numPrimitives();
        GEO_Primitive *made = nullptr;
        EXPECT_EQ(s.buildSurface(skin, caps, made, other.get()), c.result);
        if (c.result) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        auto *hull = dynamic_cast<GEO_Hull *>(made);
        ASSERT_NE(hull, nullptr);
        ASSERT_EQ(hull->getNumRows(), unsigned(c.rowZ.size()));
        ASSERT_EQ(hull->getNumCols(), 3u);
        for (unsigned r = 0; r < hull->getNumRows(); r++)
            for (unsigned k = 0; k < 3; k++) {
                const UT_Vector4 &P = (*hull)(r, k).getPos();
                EXPECT_EQ(P.x(), float(k));
                EXPECT_EQ(P.z(), c.rowZ[r]);
            }
        EXPECT_EQ(d.numPrimitives(), before + 1u + (c.caps ? 1u : 0u));
    }
}

// -- Group-wise selections --------------------------------------------------

TEST(GU_GroupSelectionTest, APointSpreadsToEveryVisibleGroupHoldingIt)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GB_PointGroup *a = d.pointGroups().newGroup("a");
    GB_PointGroup *b = d.pointGroups().newGroup("b");
    GB_PointGroup *hidden = d.pointGroups().newGroup("__hidden", 1);
    for (int n : {0, 1, 5})
        a->add(d.point(unsigned(n)));
    for (int n : {5, 9})
        b->add(d.point(unsigned(n)));
    for (int n : {5, 15})
        hidden->add(d.point(unsigned(n)));
    GU_PointGroupSelection s(&d, "_dm_spointgroup_", 0, "selectedPointGroup");
    EXPECT_EQ(s.getType(), GU_SELECT_POINT_GROUP);
    EXPECT_EQ(s.select(d.point(12), 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({12}));
    EXPECT_EQ(s.select(d.point(5), 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({0, 1, 5, 9, 12}));
    // Removing it removes both groups' members, also those picked alone.
    EXPECT_EQ(s.deselect(d.point(5), 0), 1);
    EXPECT_EQ(members(d, s.getGroup(), false), std::vector<int>({12}));
}

TEST(GU_GroupSelectionTest, AssigningAPointSelectionFillsTheirGroups)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GB_PointGroup *ten = d.pointGroups().newGroup("ten");
    for (int n = 0; n < 10; n++)
        ten->add(d.point(unsigned(n)));
    GU_PointSelection plain(&d, "plain", 0, "p");
    for (int n : {1, 2, 3})
        plain.select(d.point(unsigned(n)), 0);
    GU_PointGroupSelection s(&d, "grp", 0, "g");
    s.assignFrom(plain);
    EXPECT_EQ(s.entries(), 10);

    GB_PrimitiveGroup *pg = d.primitiveGroups().newGroup("row");
    for (int n : {0, 1, 2})
        pg->add(d.primitive(unsigned(n)));
    GU_PrimGroupSelection ps(&d, "pgrp", 0, "pg");
    // Point 1's primitives are 0 and 1, which bring in their whole row.
    GU_PointSelection one(&d, "one", 0, "o");
    one.select(d.point(1), 0);
    one.updateClosures();
    ps.assignFrom(one);
    EXPECT_EQ(members(d, ps.getGroup(), true), std::vector<int>({0, 1, 2}));
}

// An ordered pick keeps its order through the spread: the picked point
// first, then each visible group's members in the groups' list order (a
// member already in is not listed again); an ordered point selection
// assigned to a group kind stays ordered, a primitive one gives an unordered
// selection, and a point that an earlier spread brought in spreads no
// further.
TEST(GU_GroupSelectionTest, OrderedPicksSpreadInGroupOrder)
{
    GU_Detail d;
    gqtest::grid(d, 3);
    GB_PointGroup *a = d.pointGroups().newGroup("a");
    GB_PointGroup *b = d.pointGroups().newGroup("b");
    for (int n : {0, 1, 5})
        a->add(d.point(unsigned(n)));
    for (int n : {9, 5})
        b->add(d.point(unsigned(n)));
    auto order = [](const GB_Group *g) {
        std::vector<int> out;
        if (!g || !g->entryList())
            return out;
        for (const GB_Element *e = g->entryList()->head(); e; e = g->entryList()->next(e))
            out.push_back(e->getNum());
        return out;
    };
    GU_PointGroupSelection s(&d, "_dm_spointgroup_", 0, "selectedPointGroup");
    EXPECT_EQ(s.select(d.point(5), 1), 1);
    ASSERT_TRUE(s.getGroup()->isOrdered());
    EXPECT_EQ(order(s.getGroup()), std::vector<int>({5, 0, 1, 9}));
    EXPECT_EQ(s.select(d.point(0), 1), 0); // already in: nothing spreads

    GU_PointSelection picked(&d, "picked", 0, "p");
    picked.select(d.point(12), 1);
    picked.select(d.point(9), 1);
    picked.updateClosures();
    GU_PointGroupSelection t(&d, "t", 0, "t");
    t.assignFrom(picked);
    ASSERT_TRUE(t.getGroup()->isOrdered());
    EXPECT_EQ(order(t.getGroup()), std::vector<int>({12, 9, 5}));

    GU_PrimSelection prims(&d, "prims", 0, "q");
    prims.select(d.primitive(0), 1);
    prims.updateClosures();
    // The quad's points 0, 1, 4, 5 are taken in turn; point 0 brings in
    // group a, and with it point 5, which is then selected already and so
    // does not spread to group b: point 9 stays out.
    t.assignFrom(prims);
    EXPECT_FALSE(t.getGroup()->isOrdered());
    EXPECT_EQ(members(d, t.getGroup(), false), std::vector<int>({0, 1, 4, 5}));
}

// -- Streams -----------------------------------------------------------------

TEST(GU_SelectionTest, GroupKindsLoadTheSameFromTextAndBinary)
{
    for (int binary = 0; binary < 2; binary++) {
        SCOPED_TRACE(binary ? "binary" : "text");
        GU_Detail d;
        gqtest::grid(d, 3);
        GU_PointSelection pts(&d, "g", 0, "sel");
        std::istringstream is(selstream::group(binary, "g", 16, {1, 4, 15}));
        EXPECT_EQ(pts.load(is, binary), 0);
        EXPECT_EQ(members(d, pts.getGroup(), false), std::vector<int>({1, 4, 15}));
        EXPECT_EQ(members(d, pts.findPrimGroup(), true), std::vector<int>({0, 1, 3, 8}));

        GU_PrimSelection prims(&d, "h", 0, "psel");
        std::istringstream is2(selstream::group(binary, "h", 9, {2, 8}));
        EXPECT_EQ(prims.load(is2, binary), 0);
        EXPECT_EQ(members(d, prims.getGroup(), true), std::vector<int>({2, 8}));

        // A truncated stream fails.
        std::string cut = selstream::group(binary, "g", 16, {1});
        std::istringstream is3(cut.substr(0, cut.size() - 3));
        EXPECT_EQ(pts.load(is3, binary), -1);
    }
}

// The closure names are stored in the string form: text is one word or a
// quoted text, with \" and \\ standing for a quote and a backslash in
// either; binary is a 16-bit big-endian length and the bytes. A name of a
// binary stream may be longer than a geometry file's group names. A stream
// that fails leaves both names as they were, so that the groups made under
// them are still found and destroyed with the selection.
TEST(GU_SelectionTest, ClosureNamesLoadInTheStringForm)
{
    const std::string longName(9000, 'n');
    std::string longBinary;
    for (const std::string &name : {longName + "p", longName + "q"}) {
        longBinary.push_back(char((name.size() >> 8) & 0xff));
        longBinary.push_back(char(name.size() & 0xff));
        longBinary += name;
    }
    struct Case {
        const char *what;
        int binary;
        std::string bytes;
        int result;
        std::string point, prim;
    } cases[] = {
        {"plain words", 0, "a_pointclosure_ a_primclosure_\n", 0, "a_pointclosure_",
         "a_primclosure_"},
        {"escapes in a word", 0, "a\\\\b\\\"c \\\"d\n", 0, "a\\b\"c", "\"d"},
        {"a quoted text", 0, "\"a b\" \"c\\\"d\"\n", 0, "a b", "c\"d"},
        {"long binary names", 1, longBinary, 0, longName + "p", longName + "q"},
        {"one name only", 0, "a_pointclosure_", -1, "sel_pointclosure_", "sel_primclosure_"},
        {"an open quote", 0, "a \"b", -1, "sel_pointclosure_", "sel_primclosure_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        gqtest::grid(d, 1);
        GU_PointSelection s(&d, "g", 0, "sel");
        std::istringstream is(c.bytes);
        EXPECT_EQ(s.GU_Selection::load(is, c.binary), c.result);
        // Compared whole, shown cut: the long names would fill the log.
        const std::string point = s.pointClosureName(), prim = s.primClosureName();
        EXPECT_TRUE(point == c.point) << point.substr(0, 40);
        EXPECT_TRUE(prim == c.prim) << prim.substr(0, 40);
    }
}

// A stream from a synth may name any group of the detail as a closure. The
// closures are destroyed by name with the selection, so a name that belongs
// to another group (the user's, or another selection's closure) would have
// that group destroyed under its owner: such a stream is refused and the
// names stay as they were.
TEST(GU_SelectionTest, LoadRefusesClosureNamesOfOtherGroups)
{
    struct Case {
        const char *what;
        std::string bytes;
        int result;
        std::string point, prim;
    } cases[] = {
        {"a user's point group", "user sel_primclosure_\n", -1, "sel_pointclosure_",
         "sel_primclosure_"},
        {"a user's primitive group", "sel_pointclosure_ userprims\n", -1, "sel_pointclosure_",
         "sel_primclosure_"},
        {"its own names", "sel_pointclosure_ sel_primclosure_\n", 0, "sel_pointclosure_",
         "sel_primclosure_"},
        {"fresh names", "x_pointclosure_ x_primclosure_\n", 0, "x_pointclosure_",
         "x_primclosure_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        gqtest::grid(d, 1);
        GB_PointGroup *user = d.pointGroups().newGroup("user");
        user->add(d.point(2));
        GB_PrimitiveGroup *userPrims = d.primitiveGroups().newGroup("userprims");
        {
            GU_PointSelection s(&d, "g", 0, "sel");
            s.select(d.point(0), 0);
            s.updateClosures();
            std::istringstream is(c.bytes);
            EXPECT_EQ(s.GU_Selection::load(is, 0), c.result);
            EXPECT_EQ(s.pointClosureName(), c.point);
            EXPECT_EQ(s.primClosureName(), c.prim);
        }
        EXPECT_EQ(d.pointGroups().find("user"), user);
        EXPECT_EQ(members(d, user, false), std::vector<int>({2}));
        EXPECT_EQ(d.primitiveGroups().find("userprims"), userPrims);
    }
}

TEST(GU_SelectionTest, AKeptSelectionLetsGoOfContentsACopyReplaced)
{
    GU_Detail src;
    gqtest::grid(src, 3);
    src.pointGroups().newGroup("g")->add(src.point(7));
    struct Case {
        const char *name;
        int kind;
    } cases[] = {{"points", GU_SELECT_POINT}, {"prims", GU_SELECT_PRIM},
                 {"edges", GU_SELECT_EDGE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        gqtest::grid(d, 1);
        std::unique_ptr<GU_Selection> sel;
        if (c.kind == GU_SELECT_POINT)
            sel = std::make_unique<GU_PointSelection>(&d, "g", 0, "sel");
        else if (c.kind == GU_SELECT_PRIM)
            sel = std::make_unique<GU_PrimSelection>(&d, "g", 0, "sel");
        else
            sel = std::make_unique<GU_EdgeSelection>(&d, "sel");
        sel->selectAll();
        sel->savePositions();
        GU_Selection *kept = sel.get();
        d.setSelection(std::move(sel));
        d.copy(src, 0);
        ASSERT_EQ(d.selection(), kept);
        EXPECT_EQ(kept->restorePositions(), -1);
        // The copied point group of the same name is the selection now.
        if (c.kind == GU_SELECT_POINT)
            EXPECT_EQ(kept->entries(), 1);
        else
            EXPECT_EQ(kept->entries(), 0);
        std::vector<int> buf = records(GU_PICK_POINT | GU_PICK_PRIMITIVE, {3});
        GU_PickElement first;
        kept->selectPicked(GU_PickBuffer{buf.data(), int(buf.size()), 1}, first, GU_MODE_ADD,
                           nullptr, nullptr);
        kept->updateClosures();
        EXPECT_NE(kept->findPointGroup(), nullptr);
    }
}
