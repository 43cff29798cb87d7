// The boolean operator: its layout, the operation codes it hands to the
// polygon boolean, and two overlapping boxes (one sliding) combined in a
// project at two times, their volumes against the reference script.
#include <cmath>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Boolean.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"
#include "util/UT_Budget.h"

namespace soppacktest {
namespace {

// Adds nothing to ProjectFixture; it gives the suite its name, and gtest builds a new fixture
// object for each TEST_F, so every test below loads its own project before it cooks.
class SOP_BooleanTest : public ProjectFixture {};

// The enclosed volume of the closed polygons (fan triangles, divergence
// theorem).
double volumeOf(const GU_Detail &d)
{
    // Each triangle adds the signed volume of the tetrahedron it spans with the origin, a·(b×c)/6.
    // The sum is the enclosed volume only if the surface is closed and its polygons are wound
    // consistently; a hole or a flipped face changes the result. For a unit box centred on the
    // origin each face contributes 1/6, and the six add up to 1.
    double v = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const auto *poly = dynamic_cast<const GEO_PrimPoly *>(d.primitive(i));
        // Primitives that are not polygons, and polygons with fewer than three vertices, span no
        // triangle and are left out of the sum.
        if (!poly || poly->getVertexCount() < 3)
            continue;
        const UT_Vector4 &a = poly->getVertex(0).getPt()->getPos();
        // The fan starts at vertex 0, so n vertices give n - 2 triangles: a quad gives (0,1,2) and
        // (0,2,3).
        for (int k = 1; k + 1 < poly->getVertexCount(); k++) {
            const UT_Vector4 &b = poly->getVertex(unsigned(k)).getPt()->getPos();
            const UT_Vector4 &c = poly->getVertex(unsigned(k + 1)).getPt()->getPos();
            // The coordinates are widened to double before they are multiplied, so rounding in the
            // sum stays well below the tolerances the tests compare with.
            v += (double(a.x()) * (double(b.y()) * c.z() - double(b.z()) * c.y()) -
                  double(a.y()) * (double(b.x()) * c.z() - double(b.z()) * c.x()) +
                  double(a.z()) * (double(b.x()) * c.y() - double(b.y()) * c.x())) /
                 6.0;
        }
    }
    // The sign only tells which way the polygons are wound, so dropping it lets the tests pass
    // with either orientation.
    return std::fabs(v);
}

TEST_F(SOP_BooleanTest, LayoutAndOperationCodes)
{
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("boolean");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 2);
    EXPECT_EQ(type->getMaxInputs(), 2);
    // The comparison is exact and ordered, so adding, renaming or reordering a parameter or a menu
    // entry fails here. The menu order also fixes the numbers used for booleanop in the projects
    // below: 1 is intersect and 2 is A_minus_B.
    EXPECT_EQ(describeAll(type->getTemplates()),
              (std::vector<std::string>{
                  "booleanop|0x1|1|0||union,intersect,A_minus_B,B_minus_A,A_edge,B_edge",
                  "accattrib|0x101|1|0||",
                  "creategroup|0x101|1|0||", "groupA|0x3|1|A||",
                  "groupB|0x3|1|B||"}));
    // Menu position and operation code differ for the first two entries, which are swapped: union
    // is entry 0 but code 1, intersect is entry 1 but code 0. The other four map to themselves,
    // and an index just outside the menu on either side must give -1.
    struct Case {
        int menu, code;
    } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, -1}, {-1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        EXPECT_EQ(SOP_Boolean::operationCode(c.menu), c.code);
    }
}

TEST_F(SOP_BooleanTest, OverlappingBoxesAtTwoTimes)
{
    // Builds the project members of one node under geo1. The .parm and .def members are written
    // only when there is text for them, so a node given empty strings keeps its default parameters
    // and has no inputs.
    auto node = [](const std::string &name, const std::string &type,
                   const std::string &parms, const std::string &inputs) {
        Members m = {{"obj/geo1/" + name + ".init", "type = " + type + "\n"}};
        if (!parms.empty())
            m.push_back({"obj/geo1/" + name + ".parm", "{\n" + parms + "}\n"});
        if (!inputs.empty())
            m.push_back({"obj/geo1/" + name + ".def", "inputs\n{\n" + inputs + "}\nend\n"});
        return m;
    };
    Members all = {{"obj/geo1.init", "type = geo\n"}};
    for (const Members &m :
         {node("box1", "box", "", ""),
          node("box2", "box", "    t\t( 0.5 0.5 0.5 )\n", ""),
          node("bool1", "boolean", "", "0\tbox1\n1\tbox2\n"),
          node("bool2", "boolean", "    booleanop\t( 1 )\n", "0\tbox1\n1\tbox2\n"),
          node("bool3", "boolean", "    booleanop\t( 2 )\n", "0\tbox1\n1\tbox2\n")})
        all.insert(all.end(), m.begin(), m.end());
    // The channel drives the x part of box2's translate from 0.5 at time 0 to 0.25 at time 1,
    // while y and z keep the 0.5 from the .parm member.
    all.push_back({"obj/geo1/box2.chn",
                   "{\n    channel tx\n    {\n      segment { length = 1 "
                   "value = 0.5 0.25 expr = linear() }\n    }\n}\n"});
    load(all);
    ASSERT_NE(sop("/obj/geo1/bool1"), nullptr) << loadErrors.str();

    std::string input;
    // These must equal the values of the tx channel at times 0 and 1, because the reference boxes
    // are built from them and not from the cooked geometry.
    const float offsets[2] = {0.5f, 0.25f};
    for (int t = 0; t < 2; t++) {
        const float dx = offsets[t];
        // Each request is a name line followed by the two boxes as minimum and maximum corners. At
        // time 1 the second box runs from -0.25 0 0 to 0.75 1 1.
        input += "boxunion u" + std::to_string(t) + "\n-0.5 -0.5 -0.5 0.5 0.5 0.5\n" +
                 std::to_string(dx - 0.5f) + " 0 0 " + std::to_string(dx + 0.5f) +
                 " 1 1\n";
    }
    RefRows ref;
    ASSERT_TRUE(reference(input, ref));
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE("time " + std::to_string(t));
        const auto &row = ref["u" + std::to_string(t)];
        ASSERT_EQ(row.size(), 1u);
        const double unionVolume = row[0][0];
        // Both boxes have volume 1, so the overlap is 1 + 1 minus the union. At time 0 the overlap
        // is 0.5 * 0.5 * 0.5 = 0.125 and the union 1.875; at time 1 it is 0.75 * 0.5 * 0.5 =
        // 0.1875 and the union 1.8125.
        const double common = 2 - unionVolume;
        struct Case {
            const char *path;
            double volume;
        } cases[] = {{"/obj/geo1/bool1", unionVolume},
                     {"/obj/geo1/bool2", common},
                     {"/obj/geo1/bool3", 1 - common}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.path);
            // The same nodes are cooked at both times, so the second pass also checks that a
            // boolean follows its animated input instead of keeping the result of time 0.
            GU_Detail *d = cook(c.path, float(t));
            ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
            EXPECT_GT(d->numPrimitives(), 0u);
            EXPECT_NEAR(volumeOf(*d), c.volume, 1e-4);
        }
    }
}

// Group A and Group B are read at time 0: names made from $F keep their
// frame-1 form when the operator cooks at frame 3.
TEST_F(SOP_BooleanTest, GroupNamesAreReadAtTimeZero)
{
    load({{"obj/geo1.init", "type = geo\n"},
          {"obj/geo1/box1.init", "type = box\n"},
          {"obj/geo1/box2.init", "type = box\n"},
          {"obj/geo1/box2.parm", "{\n    t\t( 0.5 0.5 0.5 )\n}\n"},
          {"obj/geo1/bool1.init", "type = boolean\n"},
          {"obj/geo1/bool1.parm",
           "{\n    creategroup\t( 1 )\n    groupA\t( \"A$F\" )\n    groupB\t( \"B$F\" )\n}\n"},
          {"obj/geo1/bool1.def", "inputs\n{\n0\tbox1\n1\tbox2\n}\nend\n"}});
    ASSERT_NE(sop("/obj/geo1/bool1"), nullptr) << loadErrors.str();
    const float fps = OPgetRootManager()->getSamplesPerSec();
    ASSERT_GT(fps, 0.0f);
    // Time 0 is frame 1, so two frame lengths later is frame 3; at 24 frames per second that is 2
    // / 24 of a second.
    GU_Detail *d = cook("/obj/geo1/bool1", 2.0f / fps);
    ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/bool1"));
    for (const char *name : {"A1", "B1"}) {
        SCOPED_TRACE(name);
        const GB_PrimitiveGroup *g = d->primitiveGroups().find(name);
        ASSERT_NE(g, nullptr) << errorsOf(sop("/obj/geo1/bool1"));
        EXPECT_GT(g->entries(), 0);
    }
    // Had the names been evaluated at the cook time, $F would have given 3 and these groups would
    // exist instead.
    EXPECT_EQ(d->primitiveGroups().find("A3"), nullptr);
    EXPECT_EQ(d->primitiveGroups().find("B3"), nullptr);
}

// B, a taller box turned by 45 degrees about z, touches A's side x = 0.5
// along its upright edge and crosses A's other sides: each operation
// gives the volumes of shapely's areas of the two squares and their common
// part (B is twice as tall as A, their common height is A's).
TEST_F(SOP_BooleanTest, BoxTouchingAlongAnEdge)
{
    // h is half the diagonal of a unit square, the reach of the turned box along x. With its
    // centre at cx, about -0.2071, its right edge lies at cx + h = 0.5, exactly on A's side, and
    // its left edge at about -0.914, beyond A.
    const float h = 0.70710678f, cx = 0.5f - h;
    load({{"obj/geo1.init", "type = geo\n"},
          {"obj/geo1/box1.init", "type = box\n"},
          {"obj/geo1/box2.init", "type = box\n"},
          {"obj/geo1/box2.parm", "{\n    size\t( 1 1 2 )\n}\n"},
          {"obj/geo1/turn.init", "type = xform\n"},
          {"obj/geo1/turn.parm",
           "{\n    r\t( 0 0 45 )\n    t\t( " + std::to_string(cx) + " 0 0 )\n}\n"},
          {"obj/geo1/turn.def", "inputs\n{\n0\tbox2\n}\nend\n"},
          {"obj/geo1/bool1.init", "type = boolean\n"},
          {"obj/geo1/bool1.def", "inputs\n{\n0\tbox1\n1\tturn\n}\nend\n"},
          {"obj/geo1/bool2.init", "type = boolean\n"},
          {"obj/geo1/bool2.parm", "{\n    booleanop\t( 1 )\n}\n"},
          {"obj/geo1/bool2.def", "inputs\n{\n0\tbox1\n1\tturn\n}\nend\n"},
          {"obj/geo1/bool3.init", "type = boolean\n"},
          {"obj/geo1/bool3.parm", "{\n    booleanop\t( 2 )\n}\n"},
          {"obj/geo1/bool3.def", "inputs\n{\n0\tbox1\n1\tturn\n}\nend\n"}});
    ASSERT_NE(sop("/obj/geo1/bool1"), nullptr) << loadErrors.str();
    std::string input = "polyareas touch\n-0.5 -0.5 0.5 -0.5 0.5 0.5 -0.5 0.5\n";
    for (int k = 0; k < 4; k++) {
        const double a = (45 + 90 * k) * M_PI / 180;
        // This turns the corner (0.5, 0.5) by a and shifts it by cx, giving the corners in
        // counter-clockwise order: k = 0 is the top one at (cx, 0.7071), k = 3 the touching one at
        // (0.5, 0).
        input += std::to_string(cx + 0.5 * (std::cos(a) - std::sin(a))) + " " +
                 std::to_string(0.5 * (std::sin(a) + std::cos(a))) + " ";
    }
    input += "\n";
    RefRows ref;
    ASSERT_TRUE(reference(input, ref));
    ASSERT_EQ(ref["touch"].size(), 1u);
    const std::vector<double> &row = ref["touch"][0];
    ASSERT_EQ(row.size(), 3u);
    // Areas become volumes by multiplying with the heights: 1 for A and for the common part, 2 for
    // B. The common area is about 0.7426, so the union is about 2.2574 and A minus B about 0.2574.
    const double va = row[0], vb = 2 * row[1], common = row[2];
    // Guards the setup: with hardly any overlap the three expected volumes would no longer tell
    // the operations apart.
    ASSERT_GT(common, 0.1);
    struct Case {
        const char *path;
        double volume;
    } cases[] = {{"/obj/geo1/bool1", va + vb - common},
                 {"/obj/geo1/bool2", common},
                 {"/obj/geo1/bool3", va - common}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        GU_Detail *d = cook(c.path, 0);
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        EXPECT_GT(d->numPrimitives(), 0u);
        // A is moved off the contact by at most a few thousandths.
        EXPECT_NEAR(volumeOf(*d), c.volume, 5e-3);
    }
}

// An A that holds the same box twice over cannot be combined wherever it is
// moved: the node shows the precision error and cooks to nothing.
TEST_F(SOP_BooleanTest, DoubledInputShowsThePrecisionError)
{
    load({{"obj/geo1.init", "type = geo\n"},
          {"obj/geo1/box1.init", "type = box\n"},
          {"obj/geo1/box2.init", "type = box\n"},
          {"obj/geo1/box2.parm", "{\n    t\t( 0.5 0.5 0.5 )\n}\n"},
          {"obj/geo1/merge1.init", "type = merge\n"},
          {"obj/geo1/merge1.def", "inputs\n{\n0\tbox1\n1\tbox1\n}\nend\n"},
          {"obj/geo1/bool1.init", "type = boolean\n"},
          {"obj/geo1/bool1.def", "inputs\n{\n0\tmerge1\n1\tbox2\n}\nend\n"}});
    ASSERT_NE(sop("/obj/geo1/bool1"), nullptr) << loadErrors.str();
    GU_Detail *d = cook("/obj/geo1/bool1", 0);
    // Both a null detail and an empty one count as showing nothing.
    EXPECT_TRUE(!d || d->numPrimitives() == 0);
    EXPECT_NE(errorsOf(sop("/obj/geo1/bool1"))
                  .find("Precision error: Try transform the objects by a small amount"),
              std::string::npos)
        << errorsOf(sop("/obj/geo1/bool1"));
}

// A boolean whose copies and structures would pass the synth's memory
// budget fails at once with the budget's message and shows nothing; one
// cooked once the frame's budget is used up fails with that budget's
// message. Either way the node cooks again in a fresh frame once it has
// the room.
TEST_F(SOP_BooleanTest, BudgetsStopTheBoolean)
{
    load({{"obj/geo1.init", "type = geo\n"},
          {"obj/geo1/t1.init", "type = torus\n"},
          {"obj/geo1/t1.parm", "{\n    type\t( 0 )\n    rows\t( 60 )\n    cols\t( 60 )\n}\n"},
          {"obj/geo1/t2.init", "type = torus\n"},
          {"obj/geo1/t2.parm", "{\n    type\t( 0 )\n    rows\t( 60 )\n    cols\t( 60 )\n"
                                "    t\t( 0.7 0.21 0.13 )\n}\n"},
          {"obj/geo1/bool1.init", "type = boolean\n"},
          {"obj/geo1/bool1.def", "inputs\n{\n0\tt1\n1\tt2\n}\nend\n"}});
    SOP_Node *n = sop("/obj/geo1/bool1");
    ASSERT_NE(n, nullptr) << loadErrors.str();
    // The inputs are cooked before the limits are set, so their memory is already part of the held
    // amount below and the boolean is what runs into the budget.
    for (const char *input : {"/obj/geo1/t1", "/obj/geo1/t2"})
        ASSERT_NE(cook(input, 0), nullptr);
    // The limit is set relative to what is already held, which makes the room left to the boolean
    // the same whatever was allocated earlier.
    const int64_t held = UT_MemoryBudget::getHeld();
    struct Case {
        // The first case leaves 1 MiB of room and an unused frame budget; the second leaves 256
        // MiB but a spent frame budget, so each can fail for one reason only. The 3600 points in
        // the message are the 60 rows by 60 columns of each torus.
        const char *name;
        int64_t room;
        bool usedUp;
        const char *message;
    } cases[] = {
        {"memory", int64_t(1) << 20, false,
         "Boolean of 3600 and 3600 points: Not enough memory budget:"},
        {"frame", int64_t(256) << 20, true, "Stopped: the frame's cooks used up their budget"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_MemoryBudget::setLimit(held + c.room);
        UT_FrameBudget budget;
        if (c.usedUp) {
            // A charge of 2 against a limit of 1 spends the budget before the node starts to cook.
            budget.setLimits(1, 0);
            budget.start(0.0);
            budget.charge(2);
        }
        OP_Context ctx(0.0f);
        ctx.budget = &budget;
        // Marks the node as changed so that it really cooks under the new limits instead of
        // handing back an earlier result.
        n->opChanged(OP_PARM_CHANGED, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        EXPECT_TRUE(!d || d->numPrimitives() == 0);
        EXPECT_GE(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        EXPECT_NE(errorsOf(n).find(c.message), std::string::npos) << errorsOf(n);
        // The memory limit is static and outlives this pass, so it is reset before the retry. The
        // second opChanged makes the node cook again after its failure, this time with a budget
        // nothing has been charged to.
        UT_MemoryBudget::setLimit(0);
        n->opChanged(OP_PARM_CHANGED, 0);
        UT_FrameBudget fresh;
        OP_Context next(0.0f);
        next.budget = &fresh;
        d = n->getCookedGeo(next);
        ASSERT_NE(d, nullptr) << errorsOf(n);
        EXPECT_GT(d->numPrimitives(), 0u);
    }
}

} // namespace
} // namespace soppacktest
