// The group operator: its parameter layout, its selections as sets against
// numpy, the boundary walk of Unshared Edges, the expression pass, the
// combine, rename, convert and delete steps, its reports, and a project
// loaded through the director cooked at two frames.
#include "sop/SOP_Group.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_PrimMesh.h"
#include "gu/select/GU_Selection.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/GroupOpFixture.h"
#include "tests/sop/GroupSelectRef.h"
#include "tests/sop/SopLayout.h"

namespace {

using groupoptest::GroupOpFixture;
using soptest::SopFixture;

std::vector<std::string> listed(const PRM_Name *items, int max)
{
    return SopFixture::listed(items, max);
}
using groupselecttest::members;
using groupselecttest::orderedMembers;

// A grid of rows x cols points in the z = 0 plane, x along columns.
void gridPoints(GU_Detail &d, int rows, int cols)
{
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            d.appendPoint()->setPos(UT_Vector4(float(c), float(r), 0, 1));
}

// The same grid as one mesh, or as quadrilaterals.
void meshGrid(GU_Detail &d)
{
    GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 4, 4, 4, 0, 0, 1);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            mesh->getVertex(unsigned(r * 4 + c)).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
}

void quadGrid(GU_Detail &d)
{
    gridPoints(d, 4, 4);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
            for (int k : {r * 4 + c, r * 4 + c + 1, (r + 1) * 4 + c + 1, (r + 1) * 4 + c})
                p->appendVertex(d.point(unsigned(k)));
            p->close();
        }
}

class SOP_GroupTest : public GroupOpFixture {
protected:
    // A unit sphere of polygons (8 rows, 10 columns) wired into a group.
    void boxAndGroup()
    {
        run("opadd sphere box1\nopparm box1 type poly rows 8 cols 10\n"
            "opadd group g\nopwire box1 -0 g");
    }
};

TEST_F(SOP_GroupTest, LayoutFollowsTheParameterTable)
{
    const std::vector<std::string> want = {
        "group|0x3|1|-||*",
        "stdswitcher|0x401|3|5,12,1||",
        "crname|0x3|1|group1||",
        "entity|0x1|1|0||primitive,point",
        "geotype|0x1|1|0||all,bezierc,bezier,circle,mesh,meta,nurbc,nurb,part,poly,sphere,tube,"
        "tristrip,trifan",
        "switcher2|0x409|4|6,3,3,7||",
        "ordered|0x101|1|0||",
        "groupop|0x1|1|0||grppattern,grprange,grpexpression",
        "filter|0x302|1|1|h0..s100|",
        "transfer|0x201|1|0||",
        "pattern|0x3|1|*||",
        "range|0x372|2|0,0|h0..s100|",
        "select|0x302|2|1,2|h0..s100|",
        "boundtype|0x1|1|0||usebbox,usebsphere,usebobject",
        "t|0x212|3|0,0,0||",
        "size|0x212|3|1,1,1||",
        "dir|0x612|3|0,0,1||",
        "angle|0x1242|1|180|h0..h180|",
        "camera|0x3|1|__no_object__||*",
        "doangle|0x101|1|0||",
        "edgeangle|0x1242|1|20|s0..s360|",
        "dodepth|0x101|1|0||",
        "edgestep|0x302|1|0|h0..s10|",
        "point|0x302|1|0||",
        "unshared|0x101|1|0||",
        "boundarygroups|0x101|1|0||",
        "grpequal|0x3|1|-||*",
        "not1|0x101|1|0||",
        "grp1|0x3|1|-||*",
        "op1|0x1|1|0||none,or,and,xor,sub",
        "not2|0x101|1|0||",
        "grp2|0x3|1|-||*",
        "op2|0x1|1|0||none,or,and,xor,sub",
        "not3|0x101|1|0||",
        "grp3|0x3|1|-||*",
        "op3|0x1|1|0||none,or,and,xor,sub",
        "not4|0x101|1|0||",
        "grp4|0x3|1|-||*",
        "switcher3|0x409|3|4,2,1||",
        "cnvtype|0x1|1|0||toprim,topoint",
        "convertg|0x3|1|-||*",
        "cnvtname|0x3|1|-||",
        "preserve|0x101|1|0||",
        "oldname|0x3|1|-||*",
        "newname|0x3|1|-||",
        "destroyname|0x3|1|-||*",
        "enable|0x1|1|0||",
        "type|0x1|1|0||",
    };
    PRM_Template *t = SOPgetGroupTemplates();
    const std::vector<std::string> got = soppacktest::describeAll(t);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(got[i], want[i]) << "template " << i;
    // What the lines do not show: the "$N" end, name flags, export levels
    // and the kinds of the group name menus.
    EXPECT_STREQ(t[11].getDefault(1)->getString(), "$N");
    EXPECT_EQ(t[8].getNameFlags(), 1);
    EXPECT_EQ(t[11].getNameFlags(), 1);
    EXPECT_EQ(t[19].getExtendedType(), 1);
    EXPECT_EQ(t[21].getExtendedType(), 1);
    EXPECT_EQ(t[26].getChoiceListPtr()->getType(), 1);
    EXPECT_EQ(t[45].getChoiceListPtr()->getType(), 2);
    EXPECT_NE(t[9].getCallback(), nullptr);

    // The type's row: two inputs at most, and 44 local variables.
    OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("group");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getVariableCount(), 44);
    EXPECT_EQ(type->getVariable("CREASE")->id, 43);
    EXPECT_EQ(type->getVariable("PSCALE")->id, 37);
}

TEST_F(SOP_GroupTest, DefaultsCopyTheInputAndMakeNoGroup)
{
    boxAndGroup();
    GU_Detail *box = cookNode("box1");
    ASSERT_NE(box, nullptr);
    const unsigned points = box->numPoints(), prims = box->numPrimitives();
    GU_Detail *d = cookNode("g");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), points);
    EXPECT_EQ(d->numPrimitives(), prims);
    EXPECT_EQ(d->primitiveGroups().find("group1"), nullptr);
    EXPECT_EQ(d->pointGroups().find("group1"), nullptr);
}

// The bounding and facing tests choose the sets numpy chooses.
TEST_F(SOP_GroupTest, SelectionsMatchNumpySets)
{
    boxAndGroup();
    struct Case {
        const char *name;
        const char *parms; // opparm words
        bool points;
        const char *reference;
    } cases[] = {
        {"pointbox", "entity point enable 2 boundtype usebbox t 0.3 0 0 size 1.5 2.2 2.2", true,
         "points box 0.3 0 0 0.75 1.1 1.1"},
        {"primbox", "entity primitive enable 2 boundtype usebbox t 0.6 0 0 size 1 2 2", false,
         "prims box 0.6 0 0 0.5 1 1"},
        {"boundsincluded", "entity primitive enable 2 boundtype usebbox t 0 0 0 size 2 2 2",
         false, "prims box 0 0 0 1 1 1"},
        {"pointball", "entity point enable 2 boundtype usebsphere t 0.5 0 0 size 2 2 2", true,
         "points sphere 0.5 0 0 1 1 1"},
        {"pointegg", "entity point enable 2 boundtype usebsphere t 0 0.2 0 size 3 1.6 3", true,
         "points sphere 0 0.2 0 1.5 0.8 1.5"},
        {"primball", "entity primitive enable 2 boundtype usebsphere t 0.5 0 0 size 2.4 2.4 2.4",
         false, "prims sphere 0.5 0 0 1.2 1.2 1.2"},
        {"facingxy", "entity primitive enable 4 dir 1 1 0 angle 50", false,
         "prims facing 1 1 0 50"},
        {"facingdown", "entity primitive enable 4 dir 0 0 -2 angle 30", false,
         "prims facing 0 0 -2 30"},
    };
    GU_Detail *box = cookNode("box1");
    ASSERT_NE(box, nullptr);
    std::string lines;
    for (const Case &c : cases)
        lines += std::string("case ") + c.name + " " + c.reference + "\n";
    groupselecttest::Selections ref = groupselecttest::reference(*box, lines);
    ASSERT_EQ(ref.size(), sizeof(cases) / sizeof(cases[0])) << "reference script failed";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(std::string("opparm g ") + c.parms), "");
        GU_Detail *d = cookNode("g");
        ASSERT_NE(d, nullptr) << errorsOf(node("g"));
        const GB_Group *g = c.points ? static_cast<GB_Group *>(d->pointGroups().find("group1"))
                                     : d->primitiveGroups().find("group1");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(members(*d, g, c.points), ref[c.name]);
        EXPECT_FALSE(ref[c.name].empty());
        // The new group is the output's selection (Create tab).
        ASSERT_NE(d->selection(), nullptr);
    }
}

// "Bounding Object" keeps the points inside the closed geometry of input
// 1; the object is read again after it cooks anew.
TEST_F(SOP_GroupTest, BoundingObjectFollowsInputOne)
{
    boxAndGroup();
    run("opadd box b\nopwire b -1 g\nopparm g entity point enable 2 boundtype usebobject");
    GU_Detail *in = cookNode("box1");
    ASSERT_NE(in, nullptr);
    groupselecttest::Selections ref = groupselecttest::reference(
        *in, "case small points box 0.7 0 0 0.5 0.5 0.5\ncase large points box 0 0 0.3 0.8 0.8 0.8\n");
    ASSERT_EQ(ref.size(), 2u);
    struct Case {
        const char *box;
        const char *name;
    } cases[] = {{"size 1 1 1 t 0.7 0 0", "small"}, {"size 1.6 1.6 1.6 t 0 0 0.3", "large"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(std::string("opparm b ") + c.box);
        GU_Detail *d = cookNode("g");
        ASSERT_NE(d, nullptr) << errorsOf(node("g"));
        EXPECT_FALSE(ref[c.name].empty());
        EXPECT_EQ(members(*d, d->pointGroups().find("group1"), true), ref[c.name]);
    }
    EXPECT_NE(ref["small"], ref["large"]);
}

// Unshared Edges on points walks the borders; Create Boundary Groups files
// each loop as group1__N.
TEST_F(SOP_GroupTest, UnsharedEdgesWalkTheBorderIntoLoopGroups)
{
    struct Case {
        const char *name;
        void (*fill)(GU_Detail &);
        bool exactOrder;
    } cases[] = {{"mesh", meshGrid, true}, {"quads", quadGrid, false}};
    // Rows of the 4 x 4 grid: first row, last column, last row back, first
    // column back.
    const std::vector<int> walk = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = std::string("src_") + c.name, grp = std::string("g_") + c.name;
        ASSERT_NE(source(src.c_str(), c.fill), nullptr);
        EXPECT_EQ(run("opadd group " + grp + "\nopwire " + src + " -0 " + grp + "\nopparm " +
                      grp + " entity point enable 8 unshared on boundarygroups on"),
                  "");
        GU_Detail *d = cookNode(grp.c_str());
        ASSERT_NE(d, nullptr) << errorsOf(node(grp.c_str()));
        // Grouping leaves the geometry as it came.
        EXPECT_EQ(d->numPoints(), 16u);
        EXPECT_EQ(d->numPrimitives(), cookNode(src.c_str())->numPrimitives());
        const GB_Group *loop = d->pointGroups().find("group1__0");
        ASSERT_NE(loop, nullptr);
        std::vector<int> order = orderedMembers(loop);
        std::vector<int> main = members(*d, d->pointGroups().find("group1"), true);
        std::vector<int> sorted = walk;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(main, sorted);
        EXPECT_EQ(d->pointGroups().find("group1__1"), nullptr);
        if (c.exactOrder) {
            EXPECT_EQ(order, walk);
        } else {
            // The polygon walk goes round the border: each member is an
            // edge neighbour of the one before it.
            ASSERT_EQ(order.size(), walk.size());
            for (size_t i = 0; i < order.size(); i++) {
                const int a = order[i], b = order[(i + 1) % order.size()];
                const int dr = std::abs(a / 4 - b / 4), dc = std::abs(a % 4 - b % 4);
                EXPECT_EQ(dr + dc, 1) << a << " then " << b;
            }
        }
    }
}

// A loop group that exists already is emptied and refilled, with SOP
// warning 5.
TEST_F(SOP_GroupTest, ExistingLoopGroupIsReplacedWithAWarning)
{
    ASSERT_NE(source("src", meshGrid), nullptr);
    run("opadd group pre\nopwire src -0 pre\nopparm pre crname group1__0 entity point enable 1 "
        "pattern 5\nopadd group g\nopwire pre -0 g\n"
        "opparm g entity point enable 8 unshared on boundarygroups on");
    EXPECT_EQ(cookSeverity("g"), UT_SEVERITY_WARNING) << errorsOf(node("g"));
    EXPECT_NE(errorsOf(node("g")).find("group1__0"), std::string::npos) << errorsOf(node("g"));
    GU_Detail *d = cookNode("g");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(orderedMembers(d->pointGroups().find("group1__0")),
              (std::vector<int>{0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4}));
}

// The transfer button writes the selected numbers as runs into Pattern;
// the menus list what the Part names.
TEST_F(SOP_GroupTest, TransferSelectionAndMenus)
{
    boxAndGroup();
    auto *g = dynamic_cast<SOP_Group *>(node("g"));
    ASSERT_NE(g, nullptr);
    struct Case {
        const char *parms;
        const char *pattern;
    } cases[] = {
        {"enable 1 ordered off pattern '8 7 0-3 5'", "0-3 5 7-8 "},
        {"enable 1 ordered on pattern '5 0-2 9'", "5 0-2 9 "},
        {"enable 0 pattern '1 2'", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm g ") + c.parms);
        ASSERT_NE(cookNode("g"), nullptr);
        g->transferSelection(0.0f);
        UT_String pattern;
        g->evalString(pattern, "pattern", 0, 0.0f);
        EXPECT_STREQ(pattern.buffer() ? pattern.buffer() : "", c.pattern);
    }

    run("opparm g enable 1 crname made\nopadd group g2\nopwire g -0 g2\nopparm g2 enable 1 crname new");
    ASSERT_NE(cookNode("g"), nullptr);
    PRM_Name items[32];
    SOP_Group::buildGroupNameMenu(node("g2"), items, 32, 0, 0);
    std::vector<std::string> names = listed(items, 32);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "new|new");
    EXPECT_EQ(names[1], "_separator_|");
    EXPECT_NE(std::find(names.begin(), names.end(), "made|made"), names.end());

    PRM_Name *cameras = nullptr;
    SOPbackfaceObjectMenu().getChoiceNames(cameras, node("g"));
    ASSERT_NE(cameras, nullptr);
    names = listed(cameras, 32);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "__no_object__|none");
    EXPECT_EQ(names[1], "_separator_|");
    EXPECT_NE(std::find(names.begin(), names.end(), "geo1|geo1"), names.end());
}

TEST_F(SOP_GroupTest, EdgeDepthGrowsFromAPoint)
{
    ASSERT_NE(source("src", quadGrid), nullptr);
    run("opadd group g\nopwire src -0 g\nopparm g entity point enable 8 dodepth on point 5");
    struct Case {
        int depth;
        std::vector<int> want;
    } cases[] = {{0, {5}}, {1, {1, 4, 5, 6, 9}}, {2, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 13}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        run("opparm g edgestep " + std::to_string(c.depth));
        GU_Detail *d = cookNode("g");
        ASSERT_NE(d, nullptr) << errorsOf(node("g"));
        EXPECT_EQ(members(*d, d->pointGroups().find("group1"), true), c.want);
    }
}

// The expression pass adds the elements whose filter is not 0; its local
// variables read the current element.
TEST_F(SOP_GroupTest, FilterExpressionsReadTheCurrentElement)
{
    boxAndGroup();
    GU_Detail *box = cookNode("box1");
    ASSERT_NE(box, nullptr);
    struct Case {
        const char *filter;
        bool points;
        bool (*want)(const GU_Detail &, unsigned);
    } cases[] = {
        {"$TX > 0", true, [](const GU_Detail &d, unsigned i) { return d.point(i)->getPos().x() > 0; }},
        {"$PT < 5", true, [](const GU_Detail &, unsigned i) { return i < 5; }},
        {"$BBY > 0.5", true,
         [](const GU_Detail &d, unsigned i) {
             float lo = 1e30f, hi = -1e30f;
             for (unsigned k = 0; k < d.numPoints(); k++) {
                 lo = std::min(lo, d.point(k)->getPos().y());
                 hi = std::max(hi, d.point(k)->getPos().y());
             }
             return (d.point(i)->getPos().y() - lo) / (hi - lo) > 0.5f;
         }},
        {"$PT == $N", true, [](const GU_Detail &d, unsigned i) { return i + 1 == d.numPoints(); }},
        {"$NZ > 0.5", false,
         [](const GU_Detail &d, unsigned i) { return d.primitive(i)->computeNormal().z() > 0.5f; }},
        {"$PR >= $NPR - 3", false,
         [](const GU_Detail &d, unsigned i) { return i + 3 >= d.numPrimitives(); }},
        {"$CEX < -0.5", false,
         [](const GU_Detail &d, unsigned i) { return d.primitive(i)->baryCenter().x() < -0.5f; }},
        // Without attributes the variables take their stated defaults: 1
        // for colour, alpha, mass, drag, tension and pscale, 30 for
        // springk, 0 for life, age, id and the other column's variables; 2
        // for the weight of a primitive that is no metaball.
        {"$CR == 1 && $CA == 1 && $MASS == 1 && $DRAG == 1 && $TENSION == 1 && "
         "$PSCALE == 1 && $SPRINGK == 30 && $LIFE == 0 && $AGE == 0 && $ID == 0 && "
         "$PR == 0 && $NPR == 0 && $DX == 0 && $CREASE == 0",
         true, [](const GU_Detail &, unsigned) { return true; }},
        {"$WEIGHT == 2 && $CR == 1 && $CA == 1 && $CREASE == 0 && $NPT == 0 && $TX == 0 && "
         "$MASS == 0 && $SPRINGK == 0 && $PSCALE == 0",
         false, [](const GU_Detail &, unsigned) { return true; }},
        // DX..DZ: the unit vector from the box centre to the centroid.
        {"$DX > 0.5 && abs($DX * $DX + $DY * $DY + $DZ * $DZ - 1) < 1e-5", false,
         [](const GU_Detail &d, unsigned i) {
             const UT_Vector3 c = d.primitive(i)->baryCenter();
             float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
             for (unsigned k = 0; k < d.numPoints(); k++)
                 for (int a = 0; a < 3; a++) {
                     lo[a] = std::min(lo[a], d.point(k)->getPos()(a));
                     hi[a] = std::max(hi[a], d.point(k)->getPos()(a));
                 }
             const double v[3] = {c.x() - 0.5 * (lo[0] + hi[0]), c.y() - 0.5 * (lo[1] + hi[1]),
                                  c.z() - 0.5 * (lo[2] + hi[2])};
             const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
             return len > 0 && v[0] / len > 0.5;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(run(std::string("opparm g enable 1 groupop grpexpression entity ") +
                      (c.points ? "point" : "primitive") + "\nchadd g filter\nchkey -t 0 -F '" +
                      c.filter + "' /obj/geo1/g/filter"),
                  "");
        GU_Detail *d = cookNode("g");
        ASSERT_NE(d, nullptr) << errorsOf(node("g"));
        std::vector<int> want;
        const unsigned n = c.points ? box->numPoints() : box->numPrimitives();
        for (unsigned i = 0; i < n; i++)
            if (c.want(*box, i))
                want.push_back(int(i));
        const GB_Group *g = c.points ? static_cast<GB_Group *>(d->pointGroups().find("group1"))
                                     : d->primitiveGroups().find("group1");
        EXPECT_EQ(members(*d, g, c.points), want);
        EXPECT_FALSE(want.empty());
    }
    // Range 0 to $N, one of two: the even elements.
    run("opparm g groupop grprange entity primitive");
    GU_Detail *d = cookNode("g");
    ASSERT_NE(d, nullptr);
    std::vector<int> even;
    for (unsigned i = 0; i < d->numPrimitives(); i += 2)
        even.push_back(int(i));
    EXPECT_EQ(members(*d, d->primitiveGroups().find("group1"), false), even);
}

// Combine works on copies: the destination may be an operand; the steps go
// strictly left to right.
TEST_F(SOP_GroupTest, CombineIntoAnOperand)
{
    boxAndGroup();
    run("opparm g crname a enable 1 pattern 0-9\n"
        "opadd group gb\nopwire g -0 gb\nopparm gb crname b enable 1 pattern 5-14\n"
        "opadd group gc\nopwire gb -0 gc");
    auto range = [](int a, int b) {
        std::vector<int> v;
        for (int i = a; i <= b; i++)
            v.push_back(i);
        return v;
    };
    GU_Detail *in = cookNode("box1");
    ASSERT_NE(in, nullptr);
    const int last = int(in->numPrimitives()) - 1;
    ASSERT_GT(last, 20);
    std::vector<int> notA = range(10, last);
    std::vector<int> bNotA = range(10, 14);
    std::vector<int> aOrNotA = range(0, 4);
    aOrNotA.insert(aOrNotA.end(), notA.begin(), notA.end());
    std::vector<int> aXorB = range(0, 4);
    for (int i = 10; i <= 14; i++)
        aXorB.push_back(i);
    struct Case {
        const char *parms;
        const char *dest;
        std::vector<int> want;
    } cases[] = {
        {"grpequal a grp1 a op1 or grp2 b", "a", range(0, 14)},
        {"grpequal c grp1 a not1 on op1 and grp2 b", "c", bNotA},
        {"grpequal c grp1 a not1 on op1 none grp2 b", "c", notA},
        {"grpequal c grp1 a op1 xor grp2 b", "c", aXorB},
        {"grpequal b grp1 b op1 sub grp2 a grp3 a op2 or", "b", range(0, 14)},
        {"grpequal c grp1 a op1 or grp2 b op2 sub grp3 b op3 or grp4 a not4 on", "c",
         aOrNotA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm gc grp1 '' grp2 '' grp3 '' grp4 '' not1 off not2 off not3 off not4 off "
            "op1 none op2 none op3 none");
        run(std::string("opparm gc ") + c.parms);
        GU_Detail *d = cookNode("gc");
        ASSERT_NE(d, nullptr) << errorsOf(node("gc"));
        EXPECT_EQ(members(*d, d->primitiveGroups().find(c.dest), false), c.want);
    }
    // A missing second operand is an error of the cook.
    run("opparm gc grp1 '' grp2 '' grp3 '' grp4 '' not1 off not4 off op1 none op2 none op3 "
        "none\nopparm gc grpequal a grp1 a op1 and grp2 nosuch");
    EXPECT_EQ(cookSeverity("gc"), UT_SEVERITY_ERROR);
    EXPECT_NE(errorsOf(node("gc")).find("less than two groups"), std::string::npos)
        << errorsOf(node("gc"));
}

TEST_F(SOP_GroupTest, RenameConvertAndDestroy)
{
    boxAndGroup();
    run("opparm g crname a enable 1 pattern 0-3\n"
        "opadd group gb\nopwire g -0 gb\nopparm gb crname pts entity point enable 1 pattern 0\n"
        "opadd group gc\nopwire gb -0 gc");
    GU_Detail *in = cookNode("gb");
    ASSERT_NE(in, nullptr);
    // The points of primitives 0 to 3, and the primitives using point 0.
    std::set<int> pointsOfA, primsOfPt0;
    for (unsigned i = 0; i < 4; i++)
        for (int v = 0; v < in->primitive(i)->getVertexCount(); v++)
            pointsOfA.insert(in->primitive(i)->getVertex(unsigned(v)).getPt()->getNum());
    for (unsigned i = 0; i < in->numPrimitives(); i++)
        for (int v = 0; v < in->primitive(i)->getVertexCount(); v++)
            if (in->primitive(i)->getVertex(unsigned(v)).getPt()->getNum() == 0)
                primsOfPt0.insert(int(i));

    run("opparm gc cnvtype toprim convertg a cnvtname apts stdswitcher 2");
    GU_Detail *d = cookNode("gc");
    ASSERT_NE(d, nullptr) << errorsOf(node("gc"));
    EXPECT_EQ(d->primitiveGroups().find("a"), nullptr);
    std::vector<int> got = members(*d, d->pointGroups().find("apts"), true);
    EXPECT_EQ(got, std::vector<int>(pointsOfA.begin(), pointsOfA.end()));
    ASSERT_NE(d->selection(), nullptr);

    run("opparm gc cnvtype topoint convertg pts cnvtname '' preserve on stdswitcher 0");
    d = cookNode("gc");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->pointGroups().find("pts"), nullptr);
    got = members(*d, d->primitiveGroups().find("pts"), false);
    EXPECT_EQ(got, std::vector<int>(primsOfPt0.begin(), primsOfPt0.end()));
    EXPECT_EQ(d->selection(), nullptr);

    // Rename, then destroy both kinds of a matching name.
    run("opparm gc convertg '' oldname a newname renamed");
    d = cookNode("gc");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->primitiveGroups().find("a"), nullptr);
    EXPECT_EQ(members(*d, d->primitiveGroups().find("renamed"), false),
              (std::vector<int>{0, 1, 2, 3}));
    run("opparm gc oldname '' destroyname 'pt* ren*'");
    d = cookNode("gc");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pointGroups().find("pts"), nullptr);
    EXPECT_EQ(d->primitiveGroups().find("renamed"), nullptr);
}

// New Name and Convert Name are read at the cook's time (unlike the
// group names they act on, which are read at time 0): a name built from
// the frame follows the frame being cooked.
TEST_F(SOP_GroupTest, NewNamesFollowTheCookTime)
{
    boxAndGroup();
    run("opparm g crname a enable 1 pattern 0-3\n"
        "opadd group gc\nopwire g -0 gc");
    const float fps = OPgetRootManager()->getFramesPerSecond();
    ASSERT_GT(fps, 0.0f);
    const float frame3 = 2.0f / fps;
    const struct {
        const char *parms;
        bool points;
        const char *atFrame1, *atFrame3;
    } cases[] = {
        {"oldname a newname 'r$F'", false, "r1", "r3"},
        {"cnvtype toprim convertg a cnvtname 'c$F' preserve on", true, "c1", "c3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm gc oldname '' newname '' convertg '' cnvtname ''");
        run(std::string("opparm gc ") + c.parms);
        for (const auto &at : {std::make_pair(0.0f, c.atFrame1), std::make_pair(frame3, c.atFrame3)}) {
            SCOPED_TRACE(at.second);
            GU_Detail *d = cookNode("gc", at.first);
            ASSERT_NE(d, nullptr) << errorsOf(node("gc"));
            GB_Group *g = c.points ? static_cast<GB_Group *>(d->pointGroups().find(at.second))
                                   : d->primitiveGroups().find(at.second);
            EXPECT_NE(g, nullptr) << errorsOf(node("gc"));
        }
    }
}

// Every report reaches the node, early endings included: left in the
// process-wide list, an early ending's error would not show on the node
// that failed (it would look clean while its cook returned an error) and
// the next node to gather reports would take it as its own. An empty Group
// Name is refused with "Invalid group ()": a group without a name can be
// found by no later pattern, menu, combine, rename or operator. A rename
// onto a name in use is refused (going ahead would leave two groups of one
// name, and the second would be unreachable by name).
TEST_F(SOP_GroupTest, ReportsReachTheNode)
{
    boxAndGroup();
    run("opparm g crname a enable 1 pattern 0-3\n"
        "opadd group gb\nopwire g -0 gb\nopparm gb crname b enable 1 pattern 4-5\n"
        "opadd group gc\nopwire gb -0 gc");
    struct Case {
        const char *parms;
        int severity;
        const char *text;
    } cases[] = {
        {"crname a enable 1", UT_SEVERITY_ERROR, "already exists"},
        {"crname '' enable 1", UT_SEVERITY_ERROR, "Invalid group ()"},
        {"crname n entity point enable 8 dodepth on point 9999", UT_SEVERITY_ERROR,
         "Invalid point (9999)"},
        {"crname n entity point enable 2 boundtype usebobject", UT_SEVERITY_ERROR,
         "Invalid group ()"},
        {"crname n entity primitive enable 2 boundtype usebobject", UT_SEVERITY_MESSAGE,
         "works with point groups"},
        {"camera nosuchcam", UT_SEVERITY_WARNING, "Unable to find specified backface object"},
        {"group a", UT_SEVERITY_MESSAGE, "Sub grouping is not implemented yet."},
        {"grpequal c grp1 nosuch", UT_SEVERITY_ERROR, "Invalid group (nosuch)"},
        {"oldname a newname b", UT_SEVERITY_ERROR, "The current group name `b' already exists"},
        {"oldname a", UT_SEVERITY_ERROR, "No name has been specified"},
        {"oldname nosuch newname x", UT_SEVERITY_ERROR, "Invalid group (nosuch)"},
        {"destroyname 'zz*'", UT_SEVERITY_ERROR, "Invalid group (zz*)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm gc crname group1 enable 0 entity primitive boundtype usebbox dodepth off "
            "camera __no_object__ group '' grpequal '' grp1 '' oldname '' newname '' "
            "destroyname ''");
        run(std::string("opparm gc ") + c.parms);
        EXPECT_EQ(cookSeverity("gc"), c.severity) << errorsOf(node("gc"));
        EXPECT_NE(errorsOf(node("gc")).find(c.text), std::string::npos) << errorsOf(node("gc"));
    }
    // The refused rename left both groups as they were.
    GU_Detail *d = cookNode("gb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(members(*d, d->primitiveGroups().find("b"), false), (std::vector<int>{4, 5}));
}

// A project written with our archive writer: a box in a turned and moved
// object, a point group in an animated box and a backface group seen from a
// camera object, cooked at two frames against numpy.
TEST_F(SOP_GroupTest, ProjectCooksAtTwoFrames)
{
    load({
        {"obj/geo2.init", "type = geo\n"},
        {"obj/geo2.parm", "{\n    t\t( 1.4 0 0 )\n    r\t( 0 90 0 )\n}\n"},
        {"obj/cam1.init", "type = cam\n"},
        {"obj/cam1.parm", "{\n    t\t( 0 0 5 )\n}\n"},
        {"obj/geo2/box1.init", "type = sphere\n"},
        {"obj/geo2/box1.parm", "{\n    type\t( 1 )\n    rows\t( 6 )\n    cols\t( 8 )\n}\n"},
        {"obj/geo2/inbox.init", "type = group\n"},
        {"obj/geo2/inbox.parm",
         "{\n    entity\t( 1 )\n    enable\t( 2 )\n    size\t( 1 2.2 2.2 )\n}\n"},
        {"obj/geo2/inbox.chn", "{\n    channel tx\n    {\n      segment { length = 1 "
                               "value = -0.5 0.5 expr = linear() }\n    }\n}\n"},
        {"obj/geo2/inbox.def", "inputs\n{\n0\tbox1\n}\nend\n"},
        {"obj/geo2/away.init", "type = group\n"},
        {"obj/geo2/away.parm",
         "{\n    crname\t( back )\n    enable\t( 4 )\n    camera\t( cam1 )\n}\n"},
        {"obj/geo2/away.def", "inputs\n{\n0\tinbox\n}\nflags = display on\nend\n"},
    });
    SOP_Node *away = sop("/obj/geo2/away");
    ASSERT_NE(away, nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo2/inbox")->getChannel("tx"), nullptr);
    GU_Detail *box = cook("/obj/geo2/box1", 0.0f);
    ASSERT_NE(box, nullptr);
    struct Frame {
        float t, tx;
        const char *name;
    } frames[] = {{0.0f, -0.5f, "f0"}, {0.5f, 0.0f, "f1"}};
    std::string lines = "case back prims backface 1.4 0 0 0 90 0 0 0 5\n";
    for (const Frame &f : frames)
        lines += std::string("case ") + f.name + " points box " + std::to_string(f.tx) +
                 " 0 0 0.5 1.1 1.1\n";
    groupselecttest::Selections ref = groupselecttest::reference(*box, lines);
    ASSERT_EQ(ref.size(), 3u);
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.name);
        GU_Detail *d = cook("/obj/geo2/away", f.t);
        ASSERT_NE(d, nullptr) << errorsOf(away);
        EXPECT_EQ(members(*d, d->pointGroups().find("group1"), true), ref[f.name]);
        EXPECT_EQ(members(*d, d->primitiveGroups().find("back"), false), ref["back"]);
        EXPECT_FALSE(ref["back"].empty());
    }
    EXPECT_NE(ref["f0"], ref["f1"]);
}

} // namespace
