#include "gu/GU_DetailSnapshot.h"

#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two triangles over four points; point group "pts" holds points 1 and 2,
// primitive group "prims" holds triangle 1; a float point attribute "w".
void makeDetail(GU_Detail &d)
{
    for (int i = 0; i < 4; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i), float(i % 2), 0, 1));
    for (int t = 0; t < 2; t++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 0, 0, 0);
        for (int k = 0; k < 3; k++)
            p->appendVertex(d.point(unsigned(t + k)));
    }
    GB_Group *g = d.pointGroups().newGroup("pts");
    g->add(d.point(1));
    g->add(d.point(2));
    d.primitiveGroups().newGroup("prims")->add(d.primitive(1));
    float zero = 0;
    d.addAttribute("w", sizeof(float), GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
}

GB_Group *pointGroup(GU_Detail &d, const char *n) { return d.pointGroups().find(n); }

} // namespace

TEST(GU_DetailSnapshotTest, ReportsStructuralChangesOnly)
{
    struct Case {
        const char *what;
        unsigned flags;
        std::function<void(GU_Detail &)> edit;
        int changed;
    } cases[] = {
        {"move a point", GU_DetailSnapshot::ALL,
         [](GU_Detail &d) { d.point(0)->setPos(UT_Vector4(5, 5, 5, 1)); }, 0},
        {"add a point", 0x1b, [](GU_Detail &d) { d.appendPoint(); }, 1},
        {"add a primitive", 0x1b, [](GU_Detail &d) { GU_PrimPoly::build(&d, 3); }, 1},
        {"add an attribute", 0x1b,
         [](GU_Detail &d) {
             float z = 0;
             d.addAttribute("v", sizeof(float), GB_ATTRIB_FLOAT, &z, GEO_PRIMITIVE_DICT);
         },
         1},
        {"remove an attribute", 0x1b,
         [](GU_Detail &d) { d.destroyAttribute("w", sizeof(float), GB_ATTRIB_FLOAT, GEO_POINT_DICT); },
         1},
        {"retype an attribute", 0x1b,
         [](GU_Detail &d) {
             d.destroyAttribute("w", sizeof(float), GB_ATTRIB_FLOAT, GEO_POINT_DICT);
             int z = 0;
             d.addAttribute("w", sizeof(int), GB_ATTRIB_INT, &z, GEO_POINT_DICT);
         },
         1},
        {"rename a group", 0x1b, [](GU_Detail &d) { pointGroup(d, "pts")->setName("other"); }, 1},
        {"move a member to another point", 0x1b,
         [](GU_Detail &d) {
             pointGroup(d, "pts")->remove(d.point(2));
             pointGroup(d, "pts")->add(d.point(3));
         },
         1},
        // {1, 2} becomes {0, 2}: same member count, and element 0 has a
        // share of its own in the signature.
        {"swap members for element 0", 0x1b,
         [](GU_Detail &d) {
             pointGroup(d, "pts")->remove(d.point(1));
             pointGroup(d, "pts")->add(d.point(0));
         },
         1},
        {"add element 0", 0x1b, [](GU_Detail &d) { pointGroup(d, "pts")->add(d.point(0)); }, 1},
        {"triangle to quad, vertex counts on", GU_DetailSnapshot::ALL,
         [](GU_Detail &d) { static_cast<GEO_Face *>(d.primitive(0))->appendVertex(d.point(3)); }, 1},
        {"triangle to quad, vertex counts off", 0x1b,
         [](GU_Detail &d) { static_cast<GEO_Face *>(d.primitive(0))->appendVertex(d.point(3)); }, 0},
        {"groups off", 0x13, [](GU_Detail &d) { pointGroup(d, "pts")->add(d.point(0)); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        makeDetail(d);
        GU_DetailSnapshot s;
        s.setFlags(c.flags);
        s.record(d);
        EXPECT_EQ(s.hasChanged(d), 0);
        c.edit(d);
        EXPECT_EQ(s.hasChanged(d), c.changed);
        s.record(d);
        EXPECT_EQ(s.hasChanged(d), 0);
    }
}

TEST(GU_DetailSnapshotTest, StartsEmptyAndTiesVertexCountsToPrimitiveCount)
{
    GU_DetailSnapshot s;
    EXPECT_EQ(s.getFlags(), 0x1bu);
    EXPECT_EQ(s.primitiveCount(), -1);
    EXPECT_EQ(s.pointCount(), -1);
    GU_Detail d;
    EXPECT_EQ(s.hasChanged(d), 1);
    s.setFlags(GU_DetailSnapshot::VERTEX_COUNTS);
    EXPECT_EQ(s.getFlags(), 0x5u);
    s.record(d);
    EXPECT_EQ(s.hasChanged(d), 0);
}

// Vertex counts turned on after a record taken without them: there are no
// recorded counts to compare the primitives against (reading them would
// run past an empty record), so the snapshot reports a change and the
// next record takes them.
TEST(GU_DetailSnapshotTest, VertexCountsTurnedOnLaterReportAChange)
{
    GU_Detail d;
    makeDetail(d);
    GU_DetailSnapshot s;
    s.record(d);
    EXPECT_EQ(s.hasChanged(d), 0);
    s.setFlags(GU_DetailSnapshot::ALL);
    EXPECT_EQ(s.hasChanged(d), 1);
    s.record(d);
    EXPECT_EQ(s.hasChanged(d), 0);
}

// The member signature is a sum of a strong mix of every member's index,
// not an exclusive or of the indices times a constant: the exclusive or of
// such linear terms is the same for many different member sets of one size
// (among points 0 to 7, nine pairs of pairs collide, {1, 6} and {2, 5} for
// one; see MovingTwoMembersAtOnceIsSeen), and a missed change leaves a
// stale cache in use. Under the mix element 0 has a share of its own, so
// {0, 1} and {1} differ in signature as well as in member count.
TEST(GU_DetailSnapshotTest, SignatureSeesElementZeroAndIgnoresOrder)
{
    GU_Detail d;
    makeDetail(d);
    GB_Group *a = d.pointGroups().newGroup("a");
    GB_Group *b = d.pointGroups().newGroup("b");
    a->add(d.point(0));
    b->add(d.point(3), 1); // ordered group, other insertion order
    b->add(d.point(1), 1);
    a->add(d.point(1));
    int n0, n1;
    uint64_t s0, s1;
    GU_DetailSnapshot::groupSignature(d.pointGroups(), "a", n0, s0);
    EXPECT_EQ(n0, 2);
    EXPECT_NE(s0, 0u);
    a->remove(d.point(0));
    GU_DetailSnapshot::groupSignature(d.pointGroups(), "a", n1, s1);
    EXPECT_EQ(n1, 1);
    EXPECT_NE(s0, s1);
    a->add(d.point(3));
    GU_DetailSnapshot::groupSignature(d.pointGroups(), "a", n0, s0);
    GU_DetailSnapshot::groupSignature(d.pointGroups(), "b", n1, s1);
    EXPECT_EQ(n0, n1);
    EXPECT_EQ(s0, s1);
}

TEST(GU_DetailSnapshotTest, MovingTwoMembersAtOnceIsSeen)
{
    // Points {1, 6} become {2, 5}: the member count stays 2, and an
    // exclusive or of the indices times -0x100401 is 0x701c05 for both
    // pairs, so a signature of that form would report no change.
    GU_Detail d;
    for (int i = 0; i < 8; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i), 0, 0, 1));
    GB_Group *g = d.pointGroups().newGroup("pair");
    g->add(d.point(1));
    g->add(d.point(6));
    GU_DetailSnapshot s;
    s.record(d);
    EXPECT_EQ(s.hasChanged(d), 0);
    g->remove(d.point(1));
    g->remove(d.point(6));
    g->add(d.point(2));
    g->add(d.point(5));
    EXPECT_EQ(s.hasChanged(d), 1);
}
