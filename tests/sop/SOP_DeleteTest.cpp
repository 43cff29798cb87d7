// The delete operator: its parameter layout, what survives point
// deletion, selections against numpy (kept or deleted), the union of a
// group and the tests, its reports, and a project through the director
// with a camera object, cooked at two frames.
#include "sop/SOP_Delete.h"

#include <algorithm>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_PrimMesh.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Table.h"
#include "tests/sop/GroupOpFixture.h"
#include "tests/sop/GroupSelectRef.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopLayout.h"

namespace {

using groupoptest::GroupOpFixture;

// A triangle (points 0-2) and a quadrilateral (points 3-6).
void triangleAndQuad(GU_Detail &d)
{
    const float xy[7][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1}};
    for (const auto &p : xy)
        d.appendPoint()->setPos(UT_Vector4(p[0], p[1], 0, 1));
    for (std::vector<int> face : {std::vector<int>{0, 1, 2}, std::vector<int>{3, 4, 5, 6}}) {
        auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int k : face)
            poly->appendVertex(d.point(unsigned(k)));
        poly->close();
    }
}

void mesh3x3(GU_Detail &d)
{
    GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 3, 3, 4, 0, 0, 1);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            mesh->getVertex(unsigned(r * 3 + c)).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
}

// The vertex positions of each primitive, to match survivors with inputs.
std::vector<std::vector<float>> faces(const GU_Detail &d)
{
    std::vector<std::vector<float>> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        std::vector<float> f;
        const GEO_Primitive *p = d.primitive(i);
        for (int v = 0; v < p->getVertexCount(); v++) {
            const UT_Vector4 &q = p->getVertex(unsigned(v)).getPos();
            f.insert(f.end(), {q.x(), q.y(), q.z()});
        }
        out.push_back(f);
    }
    return out;
}

// The faces of input whose numbers are in (or, with keepListed, out of)
// listed, in order.
std::vector<std::vector<float>> survivors(const GU_Detail &input, const std::vector<int> &listed,
                                          bool deleteListed)
{
    std::vector<std::vector<float>> all = faces(input), out;
    for (size_t i = 0; i < all.size(); i++) {
        const bool in = std::find(listed.begin(), listed.end(), int(i)) != listed.end();
        if (in != deleteListed)
            out.push_back(all[i]);
    }
    return out;
}

class SOP_DeleteTest : public GroupOpFixture {
protected:
    void sphereAndDelete()
    {
        run("opadd sphere s1\nopparm s1 type poly rows 8 cols 10\nopadd delete del\n"
            "opwire s1 -0 del");
    }
};

TEST_F(SOP_DeleteTest, LayoutFollowsTheParameterTable)
{
    const std::vector<std::string> want = {
        "group|0x3|1|-||*",
        "negate|0x1|1|0||dele,keep",
        "entity|0x1|1|0||primitive,point",
        "geotype|0x1|1|0||all,bezierc,bezier,circle,mesh,meta,nurbc,nurb,part,poly,sphere,tube,"
        "tristrip,trifan",
        "stdswitcher|0x409|3|4,3,3||",
        "groupop|0x1|1|0||pattern,range,filter",
        "filter|0x302|1|1||",
        "pattern|0x3|1|*||",
        "range|0x372|2|0,0|h0..s100|",
        "select|0x302|2|1,2|h0..s100|",
        "boundtype|0x1|1|0||usebbox,usebsphere",
        "size|0x212|3|1,1,1||",
        "t|0x212|3|0,0,0||",
        "dir|0x612|3|0,0,1||",
        "angle|0x1242|1|180|h0..h180|",
        "camera|0x3|1|__no_object__||*",
        "affect|0x1|1|0||",
        "removegrp|0x101|1|1||",
    };
    PRM_Template *t = SOPgetDeleteTemplates();
    const std::vector<std::string> got = soppacktest::describeAll(t);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(got[i], want[i]) << "template " << i;
    EXPECT_STREQ(t[8].getDefault(1)->getString(), "$N");
    EXPECT_EQ(t[6].getNameFlags(), 1);
    EXPECT_EQ(t[8].getNameFlags(), 1);
    OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("delete");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getVariableCount(), 44);
}

// Points: faces drop the vertices of deleted points; a face left with
// fewer than three goes; a hull that cannot drop a vertex keeps the point.
TEST_F(SOP_DeleteTest, PointDeletionShrinksFacesAndKeepsHulls)
{
    ASSERT_NE(source("faces", triangleAndQuad), nullptr);
    ASSERT_NE(source("hull", mesh3x3), nullptr);
    run("opadd delete del\nopparm del entity point affect 1");
    struct Case {
        const char *input;
        const char *pattern;
        unsigned points;
        std::vector<int> vertexCounts;
        bool warns;
    } cases[] = {
        {"faces", "0", 6, {4}, false},      // the triangle vanishes
        {"faces", "3", 6, {3, 3}, false},   // the quadrilateral becomes a triangle
        {"faces", "0 3", 5, {3}, false},
        {"faces", "* ^0", 1, {}, false},
        {"hull", "4", 9, {9}, true},        // warning 24
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.pattern);
        run(std::string("opwire ") + c.input + " -0 del\nopparm del pattern '" + c.pattern + "'");
        GU_Detail *d = cookNode("del");
        ASSERT_NE(d, nullptr) << errorsOf(node("del"));
        EXPECT_EQ(d->numPoints(), c.points);
        std::vector<int> counts;
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            counts.push_back(d->primitive(i)->getVertexCount());
        EXPECT_EQ(counts, c.vertexCounts);
        EXPECT_EQ(errorsOf(node("del")).find("Can't delete all selected geometry") !=
                      std::string::npos,
                  c.warns)
            << errorsOf(node("del"));
    }
}

// Deleted primitives are those numpy selects; "Delete Non-Selected"
// keeps exactly them.
TEST_F(SOP_DeleteTest, SelectionsMatchNumpySets)
{
    sphereAndDelete();
    GU_Detail *in = cookNode("s1");
    ASSERT_NE(in, nullptr);
    struct Case {
        const char *name;
        const char *parms;
        const char *reference;
    } cases[] = {
        {"box", "affect 2 boundtype usebbox t 0.6 0 0 size 1 2 2", "prims box 0.6 0 0 0.5 1 1"},
        {"egg", "affect 2 boundtype usebsphere t 0 0.5 0 size 3 1.6 3",
         "prims sphere 0 0.5 0 1.5 0.8 1.5"},
        {"facing", "affect 4 dir 0 1 1 angle 40", "prims facing 0 1 1 40"},
    };
    std::string lines;
    for (const Case &c : cases)
        lines += std::string("case ") + c.name + " " + c.reference + "\n";
    groupselecttest::Selections ref = groupselecttest::reference(*in, lines);
    ASSERT_EQ(ref.size(), 3u) << "reference script failed";
    for (const Case &c : cases) {
        for (int negate : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (negate ? " kept" : " deleted"));
            run(std::string("opparm del affect 0 negate ") + (negate ? "keep " : "dele ") + c.parms);
            GU_Detail *d = cookNode("del");
            ASSERT_NE(d, nullptr) << errorsOf(node("del"));
            EXPECT_FALSE(ref[c.name].empty());
            EXPECT_EQ(faces(*d), survivors(*in, ref[c.name], negate == 0));
        }
    }
}

// Numbers, expressions and a group all add to what is deleted.
TEST_F(SOP_DeleteTest, NumbersExpressionsAndGroupsUnite)
{
    sphereAndDelete();
    GU_Detail *in = cookNode("s1");
    ASSERT_NE(in, nullptr);
    const int n = int(in->numPrimitives());
    std::vector<int> even, firstFive = {0, 1, 2, 3, 4};
    for (int i = 0; i < n; i += 2)
        even.push_back(i);
    struct Case {
        const char *parms;
        std::vector<int> deleted;
    } cases[] = {
        {"affect 1 groupop range", even},
        {"affect 1 groupop pattern pattern '10-11' group '0-2'", {0, 1, 2, 10, 11}},
        {"affect 0 group '0-2'", {0, 1, 2}},
        {"affect 1 groupop filter", firstFive},
    };
    run("chadd del filter\nchkey -t 0 -F '$PR < 5' /obj/geo1/del/filter");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm del group '' pattern '*' ") + c.parms);
        GU_Detail *d = cookNode("del");
        ASSERT_NE(d, nullptr) << errorsOf(node("del"));
        EXPECT_EQ(faces(*d), survivors(*in, c.deleted, true));
    }
}

TEST_F(SOP_DeleteTest, ReportsAndUnusedGroups)
{
    sphereAndDelete();
    GU_Detail *in = cookNode("s1");
    ASSERT_NE(in, nullptr);
    // affect 0 and no group: the input unchanged.
    GU_Detail *d = cookNode("del");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(faces(*d), faces(*in));
    struct Case {
        const char *parms;
        int severity;
        const char *text;
    } cases[] = {
        {"group nosuch", UT_SEVERITY_ERROR, "Invalid group (nosuch)"},
        {"camera ''", UT_SEVERITY_WARNING, "Unable to find specified backface object"},
        {"camera nosuchcam affect 1", UT_SEVERITY_WARNING,
         "Unable to find specified backface object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm del group '' camera __no_object__ affect 0 ") + c.parms);
        EXPECT_EQ(cookSeverity("del"), c.severity) << errorsOf(node("del"));
        EXPECT_NE(errorsOf(node("del")).find(c.text), std::string::npos) << errorsOf(node("del"));
    }
    // A group whose primitives all go is destroyed unless asked to stay.
    run("opadd group g\nopwire s1 -0 g\nopparm g crname doomed enable 1 pattern 0-3\n"
        "opwire g -0 del\nopparm del group doomed camera __no_object__ affect 0");
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        run(std::string("opparm del removegrp ") + (keep ? "off" : "on"));
        d = cookNode("del");
        ASSERT_NE(d, nullptr) << errorsOf(node("del"));
        EXPECT_EQ(d->numPrimitives(), in->numPrimitives() - 4);
        EXPECT_EQ(d->primitiveGroups().find("doomed") != nullptr, keep == 1);
    }
}

// Which parameter is read when: the group and number patterns and the
// filter expression follow the cook time, while Backface from keeps its
// time-0 value. Each case builds its delete node on the sphere and cooks it
// at frames 1 and 3: a name or expression made from $F picks primitive 1 at
// frame 1 and primitive 3 at frame 3 where it is read at the cook time;
// "cam$F" names the camera object cam1 when read at time 0, and cam3, which
// does not exist, when read at the cook time (a warning).
TEST_F(SOP_DeleteTest, ParametersAreReadAtTheirTimes)
{
    sphereAndDelete();
    make("cam", "cam1");
    GU_Detail *in = cookNode("s1");
    ASSERT_NE(in, nullptr);
    const float fps = OPgetRootManager()->getFramesPerSecond();
    ASSERT_GT(fps, 0.0f);
    const float frame3 = 2.0f / fps;
    const struct Case {
        const char *parms, *expressionParm, *expression;
        std::vector<int> atFrame1, atFrame3;
    } cases[] = {
        {"group '$F'", nullptr, nullptr, {1}, {3}},
        {"affect 1 groupop pattern pattern '$F'", nullptr, nullptr, {1}, {3}},
        {"affect 1 groupop filter", "filter", "$PR == $F", {1}, {3}},
        {"camera 'cam$F'", nullptr, nullptr, {}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        const std::string name = "d" + std::to_string(n++);
        run("opadd delete " + name + "\nopwire s1 -0 " + name + "\nopparm " + name + " " +
            c.parms);
        SOP_Node *del = node(name.c_str());
        ASSERT_NE(del, nullptr);
        if (c.expressionParm) {
            ASSERT_TRUE(sopgentest::setExpression(del, c.expressionParm, 0, c.expression));
        }
        for (const auto &at : {std::make_pair(0.0f, &c.atFrame1), std::make_pair(frame3, &c.atFrame3)}) {
            SCOPED_TRACE(at.first);
            GU_Detail *d = cookNode(name.c_str(), at.first);
            ASSERT_NE(d, nullptr) << errorsOf(del);
            EXPECT_EQ(faces(*d), survivors(*in, *at.second, true));
            EXPECT_LT(del->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << errorsOf(del);
        }
    }
}

// A project written with our archive writer: a sphere in a moved and turned
// object, its back faces seen from a camera object deleted, and a box test
// with an animated size, cooked at two frames.
TEST_F(SOP_DeleteTest, ProjectCooksAtTwoFrames)
{
    load({
        {"obj/geo2.init", "type = geo\n"},
        {"obj/geo2.parm", "{\n    t\t( 1.4 0 0 )\n    r\t( 0 90 0 )\n}\n"},
        {"obj/cam1.init", "type = cam\n"},
        {"obj/cam1.parm", "{\n    t\t( 0 0 5 )\n}\n"},
        {"obj/geo2/s1.init", "type = sphere\n"},
        {"obj/geo2/s1.parm", "{\n    type\t( 1 )\n    rows\t( 6 )\n    cols\t( 8 )\n}\n"},
        {"obj/geo2/back.init", "type = delete\n"},
        {"obj/geo2/back.parm", "{\n    affect\t( 4 )\n    camera\t( cam1 )\n}\n"},
        {"obj/geo2/back.def", "inputs\n{\n0\ts1\n}\nend\n"},
        {"obj/geo2/box.init", "type = delete\n"},
        {"obj/geo2/box.parm",
         "{\n    affect\t( 2 )\n    negate\t( 1 )\n    size\t( 1 2.2 2.2 )\n}\n"},
        {"obj/geo2/box.chn", "{\n    channel sizex\n    {\n      segment { length = 1 "
                             "value = 1 3 expr = linear() }\n    }\n}\n"},
        {"obj/geo2/box.def", "inputs\n{\n0\ts1\n}\nflags = display on\nend\n"},
    });
    ASSERT_NE(sop("/obj/geo2/box"), nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo2/box")->getChannel("sizex"), nullptr);
    GU_Detail *in = cook("/obj/geo2/s1", 0.0f);
    ASSERT_NE(in, nullptr);
    struct Frame {
        float t, sizex;
        const char *name;
    } frames[] = {{0.0f, 1.0f, "f0"}, {0.5f, 2.0f, "f1"}};
    std::string lines = "case back prims backface 1.4 0 0 0 90 0 0 0 5\n";
    for (const Frame &f : frames)
        lines += std::string("case ") + f.name + " prims box 0 0 0 " +
                 std::to_string(f.sizex / 2) + " 1.1 1.1\n";
    groupselecttest::Selections ref = groupselecttest::reference(*in, lines);
    ASSERT_EQ(ref.size(), 3u);
    EXPECT_FALSE(ref["back"].empty());
    EXPECT_NE(ref["f0"], ref["f1"]);
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.name);
        GU_Detail *d = cook("/obj/geo2/back", f.t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo2/back"));
        EXPECT_EQ(faces(*d), survivors(*in, ref["back"], true));
        d = cook("/obj/geo2/box", f.t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo2/box"));
        EXPECT_EQ(faces(*d), survivors(*in, ref[f.name], false));
    }
}

} // namespace
