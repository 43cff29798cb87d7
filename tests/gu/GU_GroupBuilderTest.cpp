// Group builders: each rule on small details whose answers are worked out
// by hand, combinations against Python sets, and the bounding-object rule
// against a box's own inside test.
#include "gu/select/GU_GroupBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimTube.h"
#include "gu/ray/GU_RayTree.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Error.h"
#include "util/UT_Interrupt.h"

namespace {

// Builds small details in memory, runs point and primitive group builders over them, and compares
// the resulting element indices with hand-worked lists, sets from a Python script or a formula for
// a box. In the table-driven tests a case creates its detail, the builder opens an empty group, a
// parameter struct switches rules on, and apply runs them on that group. Number rules come before
// bounding rules, so the second narrows what the first selected. Warnings go to an error manager
// shared by the whole process, so tests clear it before they rely on its contents.
struct P3 {
    float x, y, z;
};

// Returns the points in the order given. A position in the result equals the index in the detail
// only if the detail had no points before the call.
std::vector<GEO_Point *>
gbPoints(GU_Detail &d, const std::vector<P3> &ps)
{
    std::vector<GEO_Point *> out;
    for (const P3 &p : ps) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(p.x, p.y, p.z, 1));
        out.push_back(pt);
    }
    return out;
}

// The indices refer to the passed vector, not to the detail's point list. Their order fixes the
// winding and so the side the normal points to, which the normal and backface cases depend on.
GEO_PrimPoly *
gbPoly(GU_Detail &d, const std::vector<GEO_Point *> &pts, const std::vector<int> &idx)
{
    auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (int i : idx)
        p->appendVertex(pts[size_t(i)]);
    p->close();
    return p;
}

// Points at x = 0, 1, ..., n - 1.
void
gbLine(GU_Detail &d, int n)
{
    std::vector<P3> ps;
    for (int i = 0; i < n; i++)
        ps.push_back({float(i), 0, 0});
    gbPoints(d, ps);
}

// Three triangles: A in z = 0 with normal -z, B the same reversed (+z), C
// in the y-z plane (normal along x).
void
gbTriangles(GU_Detail &d)
{
    // Seen from +z, the order 0, 1, 2 runs counter-clockwise, yet its normal is -z: normals here
    // point opposite to the right-hand rule. The reversed order therefore gives +z. The creation
    // order is also the primitive index used in the expected lists.
    auto pts = gbPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    gbPoly(d, pts, {0, 1, 2});
    gbPoly(d, pts, {0, 2, 1});
    gbPoly(d, pts, {0, 2, 3});
}

// Walks the detail's list rather than the group, so the result is ascending whatever order members
// were added in and can be compared directly with a sorted list. The numbers are positions in the
// whole list, also for a builder with a type mask.
std::vector<int>
gbMembers(const GU_Detail &d, const GB_Group *g, bool prims)
{
    std::vector<int> out;
    const GB_ElementList &list = prims ? d.primitiveList() : d.pointList();
    for (unsigned i = 0; i < list.entries(); i++)
        if (g->contains(list(i)))
            out.push_back(int(i));
    return out;
}

// The builder works on the caller's detail through a pointer, so the detail has to outlive it.
// Callers declare the detail first.
std::unique_ptr<GU_GroupBuilder>
gbBuilder(GU_Detail &d, bool prims)
{
    std::unique_ptr<GU_GroupBuilder> b;
    if (prims)
        b = std::make_unique<GU_PrimGroupBuilder>(&d);
    else
        b = std::make_unique<GU_PointGroupBuilder>(&d);
    // Rules write into the builder's current group, so one has to be opened before apply. It
    // starts empty, which lets the first rule fill it.
    b->newGroup("built");
    return b;
}

// A unit tube.
void
gbTube(GU_Detail &d)
{
    GU_TubeParms tube;
    tube.detail = &d;
    GU_CapParms caps;
    GU_PrimTube::build(tube, caps, GEOPRIMTUBE);
}

// A polygon inside the unit sphere, one reaching out of it, and a unit tube.
void
gbPolysAndTube(GU_Detail &d)
{
    // Points 0 to 2 lie within distance 0.5 of the origin and point 3 at distance 3. The
    // primitives become 0 (inside), 1 (reaching out) and 2 (the tube).
    auto pts = gbPoints(d, {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {3, 0, 0}});
    gbPoly(d, pts, {0, 1, 2});
    gbPoly(d, pts, {0, 1, 3});
    gbTube(d);
}

// The error manager outlives a test, so it is emptied on both sides: messages from elsewhere can't
// fail these checks, and the warnings provoked here don't leak into later tests.
class GU_GroupBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

TEST_F(GU_GroupBuilderTest, RulesFillAnEmptyGroupAndNarrowAFullOne)
{
    // One row describes a detail, the parameters changed from their defaults and the indices
    // wanted in ascending order. Fields that a row leaves alone keep the defaults of
    // GU_GroupParms, so changing a default can change the outcome here.
    struct Case {
        const char *what;
        bool prims;
        std::function<void(GU_Detail &)> make;
        std::function<void(GU_GroupParms &)> set;
        std::vector<int> expected;
    } cases[] = {
        {"pattern with a removing word", false, [](GU_Detail &d) { gbLine(d, 12); },
         [](GU_GroupParms &p) {
             // Words apply from left to right: 0-9 adds ten points, then ^5 takes one out. Points
             // 10 and 11 are never named and stay out.
             p.doNumber = 1;
             p.pattern = "0-9 ^5";
         },
         {0, 1, 2, 3, 4, 6, 7, 8, 9}},
        {"pattern of only a removing word", false, [](GU_Detail &d) { gbLine(d, 12); },
         [](GU_GroupParms &p) {
             // A removing word doesn't start from the full set. The group is empty when ^3 runs,
             // so it stays empty instead of holding all points but 3.
             p.doNumber = 1;
             p.pattern = "^3";
         },
         {}},
        // Numbers past the last candidate stand for it: 40-0:4 walks
        // 9, 5, 1.
        {"pattern past the end", false, [](GU_Detail &d) { gbLine(d, 10); },
         [](GU_GroupParms &p) {
             p.doNumber = 1;
             p.pattern = "3 40-0:4";
         },
         {1, 3, 5, 9}},
        {"range 2-8 select 1 period 3", false, [](GU_Detail &d) { gbLine(d, 10); },
         [](GU_GroupParms &p) {
             p.doNumber = 1;
             p.numberType = GU_GROUP_NUMBER_RANGE;
             p.rangeStart = 2;
             p.rangeEnd = 8;
             p.select = 1;
             p.period = 3;
         },
         {2, 5, 8}},
        {"range select 2 of 4 past the end", false, [](GU_Detail &d) { gbLine(d, 10); },
         [](GU_GroupParms &p) {
             // The end is clamped to 9. From 1, two are taken in each stretch of four: 1 2, then 5
             // 6, then 9, whose partner 10 doesn't exist.
             p.doNumber = 1;
             p.numberType = GU_GROUP_NUMBER_RANGE;
             p.rangeStart = 1;
             p.rangeEnd = 50;
             p.select = 2;
             p.period = 4;
         },
         {1, 2, 5, 6, 9}},
        {"range whose start is above its end", true, gbTriangles,
         [](GU_GroupParms &p) {
             // Unlike a pattern such as 40-0, which walks downwards, a range with its start above
             // its end selects nothing and gives no warning.
             p.doNumber = 1;
             p.numberType = GU_GROUP_NUMBER_RANGE;
             p.rangeStart = 2;
             p.rangeEnd = 0;
         },
         {}},
        {"ellipsoid radii (1, 2, 1)", false,
         [](GU_Detail &d) {
             // The sum of (p / r)² must be at most 1: 1.9 gives 0.9025, (0.9, 0, 0.9) gives 1.62,
             // the centre 0, y = 2 exactly 1 and y = 2.01 about 1.01. The surface itself counts as
             // inside.
             gbPoints(d, {{0, 1.9f, 0}, {0.9f, 0, 0.9f}, {0, 0, 0}, {0, 2, 0}, {0, 2.01f, 0}});
         },
         [](GU_GroupParms &p) {
             p.doBound = 1;
             p.boundType = GU_GROUP_BOUND_SPHERE;
             p.size[0] = 1;
             p.size[1] = 2;
             p.size[2] = 1;
         },
         {0, 2, 3}},
        // (p - c)² / r² with r = 0 is 0 / 0 or d² / 0: never at most 1.
        {"a zero radius holds no point, not even the centre", false,
         [](GU_Detail &d) {
             gbPoints(d, {{0, 0, 0}, {0.5f, 0, 0.5f}, {0, 0.1f, 0}, {0, -1e-6f, 0}, {2, 0, 0}});
         },
         [](GU_GroupParms &p) {
             p.doBound = 1;
             p.boundType = GU_GROUP_BOUND_SPHERE;
             p.size[1] = 0;
         },
         {}},
        {"a tube always passes, a polygon only when inside", true,
         [](GU_Detail &d) {
             // The second tube, primitive 3, is scaled far beyond the sphere and still has to
             // pass, which shows that tubes aren't measured against the sphere at all.
             gbPolysAndTube(d);
             GU_TubeParms tube;
             tube.detail = &d;
             tube.transform.identity();
             tube.transform.scale(40, 40, 40);
             GU_CapParms caps;
             GU_PrimTube::build(tube, caps, GEOPRIMTUBE);
         },
         [](GU_GroupParms &p) {
             p.doBound = 1;
             p.boundType = GU_GROUP_BOUND_SPHERE;
         },
         {0, 2, 3}},
        {"a box after a pattern narrows it", false, [](GU_Detail &d) { gbLine(d, 10); },
         [](GU_GroupParms &p) {
             // The pattern runs first and leaves 0 to 6. The box then removes 0 to 2 and adds
             // nothing, so 7 stays out although it lies on the box's closed side.
             p.doNumber = 1;
             p.pattern = "0-6";
             p.doBound = 1;
             p.center[0] = 5;
             p.size[0] = 2; // x from 3 to 7, closed
         },
         {3, 4, 5, 6}},
        {"a box over primitive bounds", true, gbTriangles,
         [](GU_GroupParms &p) {
             // The size is a half extent, so this box spans exactly z = 0 to 1. The third triangle
             // touches both ends and passes because the limits are inclusive.
             p.doBound = 1;
             p.center[2] = 0.5f;
             p.size[2] = 0.5f; // z from 0 to 1
             p.size[0] = 1;
             p.size[1] = 1;
             p.rotation[0] = 45; // read but not used
         },
         {0, 1, 2}},
        {"a box narrows a pattern of primitives", true, gbTriangles,
         [](GU_GroupParms &p) {
             // The box would accept triangle 0 too, but the pattern didn't select it. Triangle 2
             // is in the pattern but reaches z = 1, beyond the box's 0.1. Triangle 1 meets both
             // conditions.
             p.doNumber = 1;
             p.pattern = "1 2";
             p.doBound = 1;
             p.size[2] = 0.1f; // flat: only the z = 0 triangles
             p.size[0] = 2;
             p.size[1] = 2;
         },
         {1}},
        {"a normal at 90 degrees passes", true, gbTriangles,
         [](GU_GroupParms &p) {
             // The angles to +z are 180 degrees for triangle 0, 0 for triangle 1 and 90 for
             // triangle 2. The limit is inclusive, so the last one passes.
             p.doNormal = 1;
             p.direction[2] = 2; // normalised
             p.angle = 90;
         },
         {1, 2}},
        {"a normal cone of 0 degrees", true, gbTriangles,
         [](GU_GroupParms &p) {
             p.doNormal = 1;
             p.angle = 0;
         },
         {1}},
        {"point normals computed for the rule", false,
         [](GU_Detail &d) {
             // The triangle's winding gives its three points a +z normal. Point 3 belongs to no
             // primitive, so it gets no usable normal and is left out.
             auto pts = gbPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
             gbPoly(d, pts, {0, 2, 1});
         },
         [](GU_GroupParms &p) {
             p.doNormal = 1;
             p.angle = 10;
         },
         {0, 1, 2}},
        {"backface from a camera point", true, gbTriangles,
         [](GU_GroupParms &p) {
             // From (0, 0, 5) triangle 0 shows its back. Triangle 2 lies in a plane through the
             // camera, and being edge-on counts as facing away. Triangle 1 faces the camera and
             // stays out.
             p.doBackface = 1;
             p.doNormal = 1; // not run after the backface rule
             p.camera[2] = 5;
         },
         {0, 2}},
        {"backface narrows a pattern", true, gbTriangles,
         [](GU_GroupParms &p) {
             p.doNumber = 1;
             p.pattern = "1 2";
             p.doBackface = 1;
             p.camera[2] = 5;
         },
         {1}},
        {"point backface", false,
         [](GU_Detail &d) {
             // The points get +z normals from the triangle, and the camera at z = -5 is behind
             // them, so all three face away.
             auto pts = gbPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             gbPoly(d, pts, {0, 2, 1});
         },
         [](GU_GroupParms &p) {
             p.doBackface = 1;
             p.camera[2] = -5;
         },
         {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        c.make(d);
        auto b = gbBuilder(d, c.prims);
        GU_GroupParms parms;
        c.set(parms);
        b->apply(parms);
        EXPECT_EQ(gbMembers(d, b->group(), c.prims), c.expected);
        // The fixture clears messages once for the whole table, not between rows, so a warning
        // from one row also fails the rows after it.
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), 0);
        // Normals made for a rule are removed again.
        EXPECT_LT(d.findNormalAttribute(GEO_POINT_DICT), 0);
    }
}

TEST_F(GU_GroupBuilderTest, EllipsoidTestsAndRangeClamp)
{
    GU_Detail d;
    auto pts = gbPoints(d, {{0, 1.9f, 0}, {0.9f, 0, 0.9f}, {1, 0, 0}});
    // The radii are passed already squared: 4 stands for a y radius of 2, giving 3.61 / 4 =
    // 0.9025. The last three arguments are the centre.
    EXPECT_TRUE(GUinsideEllipsoid(*pts[0], 1, 4, 1, 0, 0, 0));
    EXPECT_FALSE(GUinsideEllipsoid(*pts[1], 1, 4, 1, 0, 0, 0));
    // All radii zero: not even the centre itself (0 / 0 is no number).
    EXPECT_FALSE(GUinsideEllipsoid(*pts[2], 0, 0, 0, 1, 0, 0));
    EXPECT_FALSE(GUinsideEllipsoid(*pts[0], 0, 0, 0, 0, 0, 0));

    // Inputs come first, then the wanted values. Start and end are each held to 0 .. count - 1,
    // and period and select are raised to at least 1. A start above its end isn't swapped: 20 and
    // -3 become 9 and 0.
    struct Clamp {
        int count, start, end, period, select;
        int cs, ce, cp, csel;
    } clamps[] = {
        {10, -3, 20, 0, -1, 0, 9, 1, 1},
        {10, 20, -3, 2, 1, 9, 0, 2, 1},
        {10, 2, 8, 3, 1, 2, 8, 3, 1},
    };
    for (const Clamp &c : clamps) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
        // The function changes its arguments in place, so it gets copies and the table row stays
        // intact for the trace and comparison.
        int s = c.start, e = c.end, p = c.period, sel = c.select;
        GUclampRange(c.count, s, e, p, sel);
        EXPECT_EQ(s, c.cs);
        EXPECT_EQ(e, c.ce);
        EXPECT_EQ(p, c.cp);
        EXPECT_EQ(sel, c.csel);
    }
    // The arguments are a position, its normal and the eye. Here the normal is at right angles to
    // the view direction, the borderline case that counts as facing away; below, it points
    // straight at the eye.
    EXPECT_TRUE(GUfacesAway(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 5, 0)));
    EXPECT_FALSE(GUfacesAway(UT_Vector3(0, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 5, 0)));
}

TEST_F(GU_GroupBuilderTest, BadPatternWordWarnsAndIsSkipped)
{
    GU_Detail d;
    gbLine(d, 6);
    auto b = gbBuilder(d, false);
    GU_GroupParms p;
    p.doNumber = 1;
    // A step of 0 would never advance, so 3:0 is rejected. The words around it still apply, and
    // the problem is reported as a warning, not an error.
    p.pattern = "1 3:0 3";
    b->apply(p);
    EXPECT_EQ(gbMembers(d, b->group(), false), (std::vector<int>{1, 3}));
    EXPECT_GE(UTgetErrorManager()->findError("GEO", 1), 0);
    EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_WARNING);
}

// Without candidates (an empty detail, or no primitive of the mask) a bad
// word still warns, and good words neither warn nor add anything.
TEST_F(GU_GroupBuilderTest, BadPatternWordWarnsWithoutCandidates)
{
    struct Case {
        const char *what;
        bool prims;
        bool tubeOnly; // a detail of one tube, seen by a polygon mask
        const char *pattern;
        const char *bad; // the word warned about, or null
    };
    const Case cases[] = {
        {"points of an empty detail, bad step", false, false, "1 3:0", "3:0"},
        {"points of an empty detail, a mixed range", false, false, "3-* 1", "3-*"},
        {"points of an empty detail, good words", false, false, "0-4 ^2 *", nullptr},
        {"primitives of an empty detail, bad step", true, false, "3:0", "3:0"},
        {"polygons of a tube detail, bad step", true, true, "0 3:0", "3:0"},
        {"polygons of a tube detail, good words", true, true, "0-3:2 ^1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Needed for each row, as the checks below count messages and the fixture only clears once
        // per test.
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        std::unique_ptr<GU_GroupBuilder> b;
        if (c.tubeOnly) {
            GU_TubeParms tube;
            tube.detail = &d;
            GU_CapParms caps;
            GU_PrimTube::build(tube, caps, GEOPRIMTUBE);
            b = std::make_unique<GU_PrimGroupBuilder>(&d, unsigned(GEOPRIMPOLY));
            b->newGroup("built");
        } else {
            b = gbBuilder(d, c.prims);
        }
        // Guards the purpose of the row: with a candidate present, the empty result and the
        // warning would prove something else.
        ASSERT_EQ(b->candidateCount(), 0);
        GU_GroupParms p;
        p.doNumber = 1;
        p.pattern = c.pattern;
        b->apply(p);
        EXPECT_TRUE(gbMembers(d, b->group(), c.prims).empty());
        if (c.bad) {
            // Warning GEO 1 ("Bad pattern specified %s.") with the word.
            const int at = UTgetErrorManager()->findError("GEO", 1);
            // A negative index means not found, so the test has to stop here before the index is
            // used to fetch the message.
            ASSERT_GE(at, 0);
            EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1);
            EXPECT_STREQ(UTgetErrorManager()->getError(at)->getArgument(), c.bad);
            EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_WARNING);
        } else {
            EXPECT_LT(UTgetErrorManager()->findError("GEO", 1), 0);
        }
    }
}

TEST_F(GU_GroupBuilderTest, PointBuilderWithATypeMaskSeesOnlyUsedPoints)
{
    GU_Detail d;
    auto pts = gbPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {2, 2, 0}});
    gbPoly(d, pts, {0, 1, 2});
    gbPoly(d, pts, {0, 1, 4});
    GU_PointGroupBuilder b(&d, unsigned(GEOPRIMPOLY));
    b.newGroup("used");
    // The polygons share points 0 and 1, which count once each: 0, 1, 2 and 4 remain.
    EXPECT_EQ(b.candidateCount(), 4);
    GU_GroupParms p;
    p.doNumber = 1;
    // A range counts candidates, not points of the detail. The end 10 is clamped to candidate 3,
    // and every second one is taken. Counting the detail's points instead would also have selected
    // point 4.
    p.numberType = GU_GROUP_NUMBER_RANGE;
    p.rangeStart = 0;
    p.rangeEnd = 10;
    p.select = 1;
    p.period = 2;
    b.apply(p);
    // Candidates 0, 1, 2, 4 (the unused point 3 is skipped): indices 0 and 2.
    EXPECT_EQ(gbMembers(d, b.group(), false), (std::vector<int>{0, 2}));
}

// Pattern numbers name elements of the detail's list, so a builder with a
// type mask walks the whole list and skips what the mask leaves out: "*"
// takes every candidate, and a number names its own element, even past
// the count of candidates.
TEST_F(GU_GroupBuilderTest, PatternsOfAMaskedBuilderNameTheDetailsElements)
{
    // Two polygons, then a tube: the tube builder has one candidate, the
    // last primitive. Point 1 is used by nothing, so the polygon point
    // builder has four candidates, the last of which is point 4.
    GU_Detail d;
    auto pts = gbPoints(d, {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}});
    gbPoly(d, pts, {0, 2, 3});
    gbPoly(d, pts, {0, 2, 4});
    gbTube(d);
    const unsigned polyPoints = unsigned(d.pointList().entries());
    ASSERT_EQ(d.primitiveList().entries(), 3u);
    // For the tube builder, 0-1 names the two polygons and selects nothing. If numbers counted
    // candidates, 0 would be the tube. For points, 1-4 passes over the unused point 1.
    struct Case {
        const char *pattern;
        bool prims;
        std::vector<int> members;
    } cases[] = {
        {"*", true, {2}},
        {"2", true, {2}},
        {"0-1", true, {}},
        {"*", false, {0, 2, 3, 4}},
        {"4", false, {4}},
        {"1-4", false, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.prims ? "primitives " : "points ") + c.pattern);
        std::unique_ptr<GU_GroupBuilder> b;
        if (c.prims)
            b = std::make_unique<GU_PrimGroupBuilder>(&d, unsigned(GEOPRIMTUBE));
        else
            b = std::make_unique<GU_PointGroupBuilder>(&d, unsigned(GEOPRIMPOLY));
        b->newGroup("built");
        GU_GroupParms p;
        p.doNumber = 1;
        p.numberType = GU_GROUP_NUMBER_PATTERN;
        p.pattern = c.pattern;
        b->apply(p);
        std::vector<int> got = gbMembers(d, b->group(), c.prims);
        // The tube's own points are no polygon's.
        if (!c.prims)
            got.erase(std::remove_if(got.begin(), got.end(),
                                     [&](int i) { return unsigned(i) >= polyPoints; }),
                      got.end());
        EXPECT_EQ(got, c.members);
    }
}

TEST_F(GU_GroupBuilderTest, CombinationsMatchPythonSets)
{
    GU_Detail d;
    const int n = 20;
    gbLine(d, n);
    GB_PointGroup *a = d.pointGroups().newGroup("a");
    GB_PointGroup *bg = d.pointGroups().newGroup("b");
    std::ostringstream in;
    in << "count " << n << "\na";
    // Gives a the seven points 0, 3, 6, 9, 12, 15 and 18.
    for (int i = 0; i < n; i += 3) {
        a->add(d.point(unsigned(i)));
        in << " " << i;
    }
    in << "\nb";
    // Gives b the points 0, 1, 5, 9, 10, 13, 15 and 17. It shares 0, 9 and 15 with a, and each has
    // members the other lacks, so the operations yield different sets.
    for (int i = 0; i < n; i++)
        if (i % 4 == 1 || i % 5 == 0) {
            bg->add(d.point(unsigned(i)));
            in << " " << i;
        }
    in << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("sets.txt"), in.str()));
    std::string out;
    // The reference sets come from a separate Python process. The paths are quoted so that spaces
    // in them survive the shell, and a non-zero exit status ends the test.
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/group_ref.py' '" + dir.file("sets.txt") + "'",
                                 &out),
              0);
    std::map<std::string, std::vector<int>> ref;
    std::istringstream rs(out);
    std::string line;
    while (std::getline(rs, line)) {
        size_t colon = line.find(':');
        std::istringstream ws(line.substr(colon + 1));
        std::vector<int> v;
        int k;
        while (ws >> k)
            v.push_back(k);
        ref[line.substr(0, colon)] = v;
    }
    // Five operations times two values for each of two flags. A missing key must be caught here,
    // because looking it up below would silently create an empty list and could match an empty
    // group.
    ASSERT_EQ(ref.size(), 20u);
    for (int op = 0; op < 5; op++)
        for (int n1 = 0; n1 < 2; n1++)
            for (int n2 = 0; n2 < 2; n2++) {
                std::string key =
                    std::to_string(op) + " " + std::to_string(n1) + " " + std::to_string(n2);
                SCOPED_TRACE(key);
                GU_PointGroupBuilder b(&d);
                // The same name is opened in each round, so the comparison also relies on a
                // reopened group not keeping members from the round before.
                b.newGroup("c");
                b.combine(op, "a", n1, "b", n2);
                EXPECT_EQ(gbMembers(d, b.group(), false), ref[key]);
                // The temporary groups are gone; the sources unchanged.
                EXPECT_EQ(d.pointGroups().find("__temp1__"), nullptr);
                EXPECT_EQ(d.pointGroups().find("__temp2__"), nullptr);
                EXPECT_EQ(a->entries(), 7);
            }
    EXPECT_EQ(UTgetErrorManager()->getSeverity(), 0);

    // A missing second group: GU error 3 and the group unchanged.
    GU_PointGroupBuilder b(&d);
    b.newGroup("c");
    // Gives the group a member of its own, so the failed combine can be seen to leave it alone and
    // the copy below can be seen to empty it.
    b.group()->add(d.point(4));
    b.combine(GU_GROUP_COMBINE_UNION, "a", 0, "nosuch", 0);
    EXPECT_GE(UTgetErrorManager()->findError("GU", 3), 0);
    EXPECT_EQ(gbMembers(d, b.group(), false), (std::vector<int>{4}));
    UTgetErrorManager()->clearErrors();
    // Operation 0 with no first group leaves the group empty.
    b.combine(GU_GROUP_COMBINE_COPY, "nosuch", 0, "", 0);
    EXPECT_EQ(b.group()->entries(), 0);
    EXPECT_EQ(UTgetErrorManager()->getSeverity(), 0);
}

TEST_F(GU_GroupBuilderTest, ObjectRuleMatchesTheBoxInsideTest)
{
    GU_Detail box;
    box.box(-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0, 0, 0, 0, 1, 0, nullptr);
    // The tree refers to the box's geometry, so the box is declared first and destroyed last.
    GU_RayTree tree(&box);

    GU_Detail d;
    std::vector<P3> ps;
    // No point on the surface: coordinates -0.95 + 0.3 k.
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++)
            for (int k = 0; k < 7; k++)
                ps.push_back({-0.95f + 0.3f * i, -0.95f + 0.3f * j, -0.95f + 0.3f * k});
    gbPoints(d, ps);
    // Works from the coordinates alone, independently of the ray tree. Per axis, -0.35, -0.05 and
    // 0.25 are inside, which makes 3³ = 27 points.
    auto analytic = [&](int i) {
        const P3 &p = ps[size_t(i)];
        return std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f && std::fabs(p.z) < 0.5f;
    };
    std::vector<int> inside, insideOfPattern;
    for (int i = 0; i < int(ps.size()); i++)
        if (analytic(i)) {
            inside.push_back(i);
            // The index is 49i + 7j + k. The inside layers i = 2 and 3 end at 179 and layer 4
            // starts at 212, so the limit keeps 18 of the 27.
            if (i < 200)
                insideOfPattern.push_back(i);
        }
    ASSERT_EQ(inside.size(), 27u);

    GU_PointGroupBuilder b(&d);
    b.newGroup("in");
    GU_GroupParms p;
    p.doBound = 1;
    p.boundType = GU_GROUP_BOUND_OBJECT;
    p.boundingObject = &tree;
    b.apply(p);
    EXPECT_EQ(gbMembers(d, b.group(), false), inside);

    // After a pattern it narrows the pattern's members.
    b.newGroup("in");
    // The parameters still hold the object rule from the first run, so both rules apply now, the
    // pattern first.
    p.doNumber = 1;
    p.pattern = "0-199";
    b.apply(p);
    EXPECT_EQ(gbMembers(d, b.group(), false), insideOfPattern);
}

} // namespace

// The range rule on a group that already has members: a primitive group
// gains the selected candidates, a point group keeps to its members.
TEST_F(GU_GroupBuilderTest, RangeOnAGroupWithMembers)
{
    GU_Detail prims;
    gbTriangles(prims);
    auto pb = gbBuilder(prims, true);
    // Triangle 2 is outside the range 0 to 0 that follows. It stays a member while triangle 0 is
    // added.
    pb->group()->add(prims.primitiveList()(2), 0);
    pb->rangeGroup(3, 0, 0, 1, 1, 0);
    EXPECT_EQ(gbMembers(prims, pb->group(), true), (std::vector<int>{0, 2}));

    GU_Detail points;
    gbLine(points, 6);
    auto qb = gbBuilder(points, false);
    // The range spans all six points, yet none of the other four joins: members 1 and 4 come out
    // unchanged.
    qb->group()->add(points.pointList()(1), 0);
    qb->group()->add(points.pointList()(4), 0);
    qb->rangeGroup(6, 0, 5, 1, 2, 0);
    EXPECT_EQ(gbMembers(points, qb->group(), false), (std::vector<int>{1, 4}));
}

namespace {

// The callback is a plain function without a context argument of its own, so it records into this
// shared list. A test has to clear the list before its run.
std::vector<std::string> theOpenedOperations;

// Notes the label of an operation when it is started or pushed and ignores the other codes. A null
// label is stored as an empty string, since building a string from null is undefined.
void recordOperation(UT_Interrupt *, int code, const char *label)
{
    if (code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH)
        theOpenedOperations.push_back(label ? label : "");
}

} // namespace

TEST_F(GU_GroupBuilderTest, SphereRuleTestsFacesInsideTheirOwnOperation)
{
    // Two polygons and a tube: each face is tested inside "Inside Sphere",
    // nested in the rule's "Bounding Sphere"; the tube passes untested.
    GU_Detail d;
    gbPolysAndTube(d);

    // A local interrupt object, handed to the builder, keeps the recording apart from the
    // process-wide one. It is declared before the builder so that it lives longer.
    UT_Interrupt intr;
    intr.setEnabled(1, 0);
    intr.setCallback(recordOperation);
    theOpenedOperations.clear();
    GU_PrimGroupBuilder b(&d);
    b.newGroup("built");
    b.setInterrupt(&intr);
    b.sphereGroup(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(theOpenedOperations,
              (std::vector<std::string>{"Bounding Sphere", "Inside Sphere", "Inside Sphere"}));
    EXPECT_EQ(gbMembers(d, b.group(), true), (std::vector<int>{0, 2}));
    // A depth of zero shows that the outer operation and both nested ones were closed again. One
    // left open would remain on the stack for whatever runs next.
    EXPECT_EQ(intr.getDepth(), 0);
}
