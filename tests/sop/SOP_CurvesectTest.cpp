// The curvesect operator: its parameter layout, cuts of polylines by a
// cutter line against shapely's crossings (tests/sop/curvesect_ref.py),
// the piece selections, opening of closed faces, the closest-crossing
// mode, the first-cutter rule, and a project loaded through the director
// with an animated tolerance.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Curvesect.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopLayout.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

struct Pt {
    float x, y, z = 0;
};

// "x y 0, x y 0, ..." of a point list, with " closed" when closed.
std::string
pointText(const std::vector<Pt> &pts, bool closed)
{
    std::ostringstream s;
    for (size_t i = 0; i < pts.size(); i++)
        s << (i ? ", " : "") << pts[i].x << " " << pts[i].y << " " << pts[i].z;
    if (closed)
        s << " closed";
    return s.str();
}

// Crossing points per case from the shapely script.
std::map<std::string, std::vector<Pt>>
shapelyCrossings(const std::string &input)
{
    std::map<std::string, std::vector<Pt>> out;
    kvtest::ScratchDir dir;
    const std::string in = dir.file("cases.txt");
    kvtest::writeFile(in, input);
    std::string text;
    kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                           "/tests/sop/curvesect_ref.py < " + in,
                       &text);
    std::istringstream lines(text);
    std::string name;
    int count = 0;
    while (lines >> name >> count) {
        std::vector<Pt> pts(size_t(std::max(count, 0)));
        for (Pt &p : pts)
            lines >> p.x >> p.y;
        out[name] = pts;
    }
    return out;
}

class SOP_CurvesectTest : public SopFixture {
protected:
    // An add node with one polygon per point list.
    SOP_Node *polylines(const std::vector<std::vector<Pt>> &lines, bool closed = false)
    {
        SOP_Node *add = make("add");
        int n = 0;
        for (size_t l = 0; l < lines.size(); l++) {
            std::string pattern;
            for (const Pt &p : lines[l]) {
                std::string k = std::to_string(n);
                add->setInt(("usept" + k).c_str(), 1, 0, 0);
                add->setFloat(("pt" + k).c_str(), p.x, 0, 0);
                add->setFloat(("pt" + k).c_str(), p.y, 1, 0);
                add->setFloat(("pt" + k).c_str(), p.z, 2, 0);
                pattern += std::to_string(n++) + " ";
            }
            std::string k = std::to_string(l);
            add->setString(UT_String(pattern.c_str()), ("prim" + k).c_str(), 0, 0);
            add->setInt(("closed" + k).c_str(), closed ? 1 : 0, 0, 0);
        }
        return add;
    }
    SOP_Node *curvesect(SOP_Node *faces, SOP_Node *cutters)
    {
        SOP_Node *c = make("curvesect");
        c->setInput(0, faces);
        c->setInput(1, cutters);
        return c;
    }
};

// The ends of every face of d, in order.
std::vector<std::pair<Pt, Pt>>
faceEnds(const GU_Detail &d, std::vector<int> *closed = nullptr)
{
    std::vector<std::pair<Pt, Pt>> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        int n = p->getVertexCount();
        if (n < 1)
            continue;
        const UT_Vector4 &a = p->getVertex(0).getPos();
        const UT_Vector4 &b = p->getVertex(unsigned(n - 1)).getPos();
        out.push_back({{a.x(), a.y()}, {b.x(), b.y()}});
        if (closed) {
            auto *f = dynamic_cast<const GEO_Face *>(p);
            closed->push_back(f && f->isClosed());
        }
    }
    return out;
}

bool
near(const Pt &a, const Pt &b, float tol = 1e-4f)
{
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

TEST_F(SOP_CurvesectTest, ParameterLayout)
{
    const std::vector<std::string> expected = {
        "leftgroup|0x3|1|||*",
        "rightgroup|0x3|1|||*",
        "xsect|0x101|1|1||",
        "tolerance|0x202|1|0.001|h0..h1|",
        "stdswitcher|0x20000401|2|2,3||",
        "left|0x1|1|0||lkeepall,lkeepodd,lkeepeven,lkeepnone",
        "right|0x1|1|3||rkeepall,rkeepodd,rkeepeven,rkeepnone",
        "affect|0x1|1|0||left,right,both",
        "extractPt|0x101|1|1||",
        "keepOriginal|0x101|1|0||",
    };
    std::vector<std::string> got = soppacktest::describeAll(SOPgetCurvesectTemplates());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(SOPgetCurvesectTemplates()[0].getChoiceListPtr(), &SOPprimGroupMenu());
}

TEST_F(SOP_CurvesectTest, CutsMatchShapelysCrossings)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *name;
        std::vector<Pt> face;
        bool closed;
        std::vector<std::vector<Pt>> cutters;
        int left, right, xsect;
        size_t pieces;     // faces in the output
        size_t crossings;  // crossings used (shapely's, or the first)
    };
    const std::vector<Case> cases = {
        {"once", {{0, 0}, {2, 0}}, false, {{{1, -1}, {1, 1}}}, 0, 3, 1, 2, 1},
        {"odd", {{0, 0}, {2, 0}}, false, {{{1, -1}, {1, 1}}}, 1, 3, 1, 1, 1},
        {"even", {{0, 0}, {2, 0}}, false, {{{1, -1}, {1, 1}}}, 2, 3, 1, 1, 1},
        {"none", {{0, 0}, {2, 0}}, false, {{{1, -1}, {1, 1}}}, 3, 3, 1, 0, 1},
        {"twice", {{0, 0}, {4, 0}}, false, {{{1, -1}, {1, 1}, {3, 1}, {3, -1}}}, 0, 3, 1, 3, 2},
        {"closed", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true, {{{-1, 1}, {0.5f, 1}}}, 0, 3, 1, 1,
         1},
        {"firstcutter", {{0, 0}, {4, 0}}, false, {{{1, -1}, {1, 1}}, {{3, -1}, {3, 1}}}, 0, 3,
         1, 2, 1},
        {"cutteralso", {{0, 0}, {2, 0}}, false, {{{1, -1}, {1, 1}}}, 0, 0, 1, 4, 1},
    };
    std::string input;
    for (const Case &c : cases)
        input += std::string(c.name) + " | " + pointText(c.face, c.closed) + " | " +
                 pointText(c.cutters[0], false) + "\n";
    std::map<std::string, std::vector<Pt>> ref = shapelyCrossings(input);
    ASSERT_EQ(ref.size(), cases.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pt> &cross = ref[c.name];
        ASSERT_EQ(cross.size(), c.crossings);
        SOP_Node *node = curvesect(polylines({c.face}, c.closed), polylines(c.cutters));
        node->setInt("left", c.left, 0, 0);
        node->setInt("right", c.right, 0, 0);
        node->setInt("xsect", c.xsect, 0, 0);
        OP_Context ctx(0);
        GU_Detail *d = node->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        std::vector<int> closed;
        auto ends = faceEnds(*d, &closed);
        ASSERT_EQ(ends.size(), c.pieces);
        if (c.closed) {
            // Opened at the crossing: one open face from there round to it.
            EXPECT_EQ(closed[0], 0);
            EXPECT_TRUE(near(ends[0].first, cross[0]));
            EXPECT_TRUE(near(ends[0].second, cross[0]));
            continue;
        }
        // Every crossing is the end of a piece of the face.
        for (const Pt &x : c.pieces ? cross : std::vector<Pt>()) {
            int touching = 0;
            for (auto &e : ends)
                touching += near(e.first, x) + near(e.second, x);
            EXPECT_GE(touching, c.pieces >= 2 ? 2 : 1) << x.x << " " << x.y;
        }
        if (std::string(c.name) == "odd") {
            EXPECT_TRUE(near(ends[0].first, {0, 0}));
            EXPECT_TRUE(near(ends[0].second, cross[0]));
        }
        if (std::string(c.name) == "even") {
            EXPECT_TRUE(near(ends[0].first, cross[0]));
            EXPECT_TRUE(near(ends[0].second, {2, 0}));
        }
    }
}

TEST_F(SOP_CurvesectTest, ClosestCrossingAloneWithFindAllOff)
{
    // Two crossings; with "xsect" off one cut is made.
    SOP_Node *node =
        curvesect(polylines({{{0, 0}, {4, 0}}}), polylines({{{1, -1}, {1, 1}, {3, 1}, {3, -1}}}));
    node->setInt("xsect", 0, 0, 0);
    OP_Context ctx(0);
    GU_Detail *d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    auto ends = faceEnds(*d);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(near(ends[0].second, {1, 0}) || near(ends[0].second, {3, 0}));
}

// "tolerance" decides whether lines that pass close count as crossing: a
// face line rising from (0, 0, -1) to (2, 0, 1) passes a cutter line along
// y at height z = 0.005 at the distance 0.005 / sqrt(2) = 0.0035 (the
// common normal (1, 0, -1) / sqrt(2), worked by hand): it cuts the face at
// tolerance 0.01 and not at 0.001.
TEST_F(SOP_CurvesectTest, ToleranceDecidesNearMisses)
{
    struct Case {
        float tolerance;
        size_t pieces;
    } cases[] = {{0.001f, 1}, {0.01f, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tolerance);
        SOP_Node *node = curvesect(polylines({{{0, 0, -1}, {2, 0, 1}}}),
                                   polylines({{{1, -1, 0.005f}, {1, 1, 0.005f}}}));
        node->setFloat("tolerance", c.tolerance, 0, 0);
        OP_Context ctx(0);
        GU_Detail *d = node->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        auto ends = faceEnds(*d);
        ASSERT_EQ(ends.size(), c.pieces);
        if (c.pieces == 2) {
            EXPECT_TRUE(near(ends[0].second, {1, 0}, 1e-2f));
        }
    }
}

// A mesh cutter in the ZX plane crossed by a line at (0.2, 0, 0): with
// "extractPt" on the cutter's crossing becomes a point; off, a copy of the
// mesh comes into the output with a row and a column through the crossing.
TEST_F(SOP_CurvesectTest, ExtractOnAMeshCutterMarksOrRefinesIt)
{
    struct Case {
        const char *name;
        int extractPt;
        unsigned prims, points;
    } cases[] = {
        {"point", 1, 1, 3},
        {"refine", 0, 2, 2 + 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *grid = make("grid");
        grid->setInt("orient", 2, 0, 0);
        grid->setInt("rows", 2, 0, 0);
        grid->setInt("cols", 2, 0, 0);
        SOP_Node *node = curvesect(polylines({{{0.2f, -1}, {0.2f, 1}}}), grid);
        node->setInt("stdswitcher", SOP_CURVESECT_EXTRACT, 0, 0);
        node->setInt("affect", SOP_CURVESECT_AFFECT_RIGHT, 0, 0);
        node->setInt("extractPt", c.extractPt, 0, 0);
        node->setInt("keepOriginal", 1, 0, 0);
        OP_Context ctx(0);
        GU_Detail *d = node->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPrimitives(), c.prims);
        ASSERT_EQ(d->numPoints(), c.points);
        if (c.extractPt) {
            const UT_Vector4 &p = d->point(2)->getPos();
            EXPECT_NEAR(p.x(), 0.2f, 1e-3f);
            EXPECT_NEAR(p.y(), 0, 1e-4f);
            EXPECT_NEAR(p.z(), 0, 1e-3f);
            continue;
        }
        auto *mesh = dynamic_cast<const GEO_Hull *>(d->primitive(1));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->getNumRows(), 3u);
        ASSERT_EQ(mesh->getNumCols(), 3u);
        // Some vertex of the mesh sits at the crossing.
        bool atCrossing = false;
        for (unsigned r = 0; r < 3; r++)
            for (unsigned k = 0; k < 3; k++) {
                const UT_Vector4 &p = mesh->getVertex(r, k).getPos();
                atCrossing = atCrossing || (std::fabs(p.x() - 0.2f) < 1e-3f &&
                                            std::fabs(p.y()) < 1e-4f && std::fabs(p.z()) < 1e-3f);
            }
        EXPECT_TRUE(atCrossing);
    }
}

// Stopped after the first of two crossed faces, Cut keeps that face's two
// pieces and the second face whole, and leaves the cutter uncut although
// "right" keeps its pieces: the interruption ends the operation there.
TEST_F(SOP_CurvesectTest, InterruptedCutLeavesTheCutterUncut)
{
    SOP_Node *node = curvesect(polylines({{{0, 0}, {2, 0}}, {{0, 1}, {2, 1}}}),
                               polylines({{{1, -1}, {1, 2}}}));
    node->setInt("right", SOP_CURVESECT_KEEP_ALL, 0, 0);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    static int cuts;
    cuts = 0;
    intr->setCallback([](UT_Interrupt *me, int code, const char *label) {
        // Back in the operator's scope after the first face's cut.
        if (code == UT_INTERRUPT_POP && label && std::string(label) == "Intersecting Curves" &&
            ++cuts == 1)
            me->interrupt(0);
    });
    OP_Context ctx(0);
    GU_Detail *d = node->getCookedGeo(ctx);
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    EXPECT_GE(cuts, 1);
    ASSERT_NE(d, nullptr);
    auto ends = faceEnds(*d);
    ASSERT_EQ(ends.size(), 3u);
    // The second face, untouched, then the first face's two pieces.
    EXPECT_TRUE(near(ends[0].first, {0, 1}) && near(ends[0].second, {2, 1}));
    for (size_t i = 1; i < 3; i++)
        EXPECT_NEAR(ends[i].first.y + ends[i].second.y, 0, 1e-5f) << i;
}

TEST_F(SOP_CurvesectTest, ExtractMarksCrossingsWithPoints)
{
    struct Case {
        const char *name;
        int affect, keepOriginal;
        unsigned prims, points;
    } cases[] = {
        // The face's two points and the new one, or only the new one.
        {"left, originals kept", SOP_CURVESECT_AFFECT_LEFT, 1, 1, 3},
        {"left, originals removed", SOP_CURVESECT_AFFECT_LEFT, 0, 0, 1},
        {"both", SOP_CURVESECT_AFFECT_BOTH, 1, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *node = curvesect(polylines({{{0, 0}, {2, 0}}}), polylines({{{1, -1}, {1, 1}}}));
        node->setInt("stdswitcher", SOP_CURVESECT_EXTRACT, 0, 0);
        node->setInt("affect", c.affect, 0, 0);
        node->setInt("keepOriginal", c.keepOriginal, 0, 0);
        OP_Context ctx(0);
        GU_Detail *d = node->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->numPrimitives(), c.prims);
        ASSERT_EQ(d->numPoints(), c.points);
        for (unsigned i = c.points - (c.affect == SOP_CURVESECT_AFFECT_BOTH ? 2 : 1);
             i < c.points; i++)
            EXPECT_TRUE(near({d->point(i)->getPos().x(), d->point(i)->getPos().y()}, {1, 0}));
    }
}

// Crossings are found in the real parameters of both primitives: a face of
// three points (real length 2) and a cutter of three points meet at (3, 0),
// where the face's point is made with the colour between its neighbours'.
TEST_F(SOP_CurvesectTest, ExtractPlacesPointsAtCrossingsOfLongerFaces)
{
    SOP_Node *color = make("point");
    color->setInput(0, polylines({{{0, 0}, {2, 0}, {4, 0}}}));
    color->setInt("doclr", 1, 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(color, "diff", 0, "$TX / 4"));
    SOP_Node *node = curvesect(color, polylines({{{3, -1}, {3, 1}, {3, 3}}}));
    node->setInt("stdswitcher", SOP_CURVESECT_EXTRACT, 0, 0);
    node->setInt("affect", SOP_CURVESECT_AFFECT_BOTH, 0, 0);
    node->setInt("keepOriginal", 1, 0, 0);
    OP_Context ctx(0);
    GU_Detail *d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << node->getErrorManager().getSeverity();
    // The face's three points, then the face's crossing and the cutter's.
    ASSERT_EQ(d->numPoints(), 5u);
    for (unsigned i : {3u, 4u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near({d->point(i)->getPos().x(), d->point(i)->getPos().y()}, {3, 0}))
            << d->point(i)->getPos().x() << " " << d->point(i)->getPos().y();
    }
    const int cd = d->findDiffuseAttribute(GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    EXPECT_NEAR(d->point(3)->getData().floatAt(cd)[0], 0.75f, 1e-4f);
}

// Extract without Keep Original removes every primitive of the face group,
// a mesh in it among them, not only the faces it marked.
TEST_F(SOP_CurvesectTest, ExtractRemovesTheWholeFaceGroup)
{
    SOP_Node *grid = make("grid");
    grid->setInt("rows", 2, 0, 0);
    grid->setInt("cols", 2, 0, 0);
    grid->setFloat("t", 10, 0, 0);
    SOP_Node *merge = make("merge");
    merge->setInput(0, polylines({{{0, 0}, {2, 0}}}));
    merge->setInput(1, grid);
    SOP_Node *group = make("group");
    group->setInput(0, merge);
    group->setInt("enable", 1, 0, 0);
    SOP_Node *node = curvesect(group, polylines({{{1, -1}, {1, 1}}}));
    node->setString(UT_String("group1"), "leftgroup", 0, 0);
    node->setInt("stdswitcher", SOP_CURVESECT_EXTRACT, 0, 0);
    node->setInt("affect", SOP_CURVESECT_AFFECT_LEFT, 0, 0);
    node->setInt("keepOriginal", 0, 0, 0);
    OP_Context ctx(0);
    GU_Detail *d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    // The new point alone: the line, the mesh and their points are gone.
    EXPECT_EQ(d->numPrimitives(), 0u);
    ASSERT_EQ(d->numPoints(), 1u);
    EXPECT_TRUE(near({d->point(0)->getPos().x(), d->point(0)->getPos().y()}, {1, 0}));
}

TEST_F(SOP_CurvesectTest, BadGroupAndMissingCutterLeaveTheInput)
{
    SOP_Node *node = curvesect(polylines({{{0, 0}, {2, 0}}}), polylines({{{5, -1}, {5, 1}}}));
    OP_Context ctx(0);
    GU_Detail *d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPrimitives(), 1u);
    // A group pattern that names nothing, on either input, fails the cook
    // with an error that names the pattern.
    for (const char *parm : {"rightgroup", "leftgroup"}) {
        SCOPED_TRACE(parm);
        node->setString(UT_String(""), "leftgroup", 0, 0);
        node->setString(UT_String(""), "rightgroup", 0, 0);
        node->setString(UT_String("nosuchgroup"), parm, 0, 0);
        d = node->getCookedGeo(ctx);
        EXPECT_GE(node->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        UT_String text;
        node->getErrorManager().getErrorMessages(text);
        const std::string messages = text.buffer() ? text.buffer() : "";
        EXPECT_NE(messages.find("Invalid group (nosuchgroup)."), std::string::npos) << messages;
    }
}

// A project written with our archive writer: a line cut by a crossing
// line, the tolerance keyed, loaded through the director and cooked at
// two frames.
class SOP_CurvesectProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_CurvesectProjectTest, AnimatedToleranceCooksAtTwoFrames)
{
    const std::string project = dir.file("curvesect.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/face1.init", "type = add\n"},
            {"obj/geo1/face1.parm",
             "{\n    usept0\t( 1 )\n    pt0\t( 0 0 0 )\n    usept1\t( 1 )\n    pt1\t( 2 0 0 )\n"
             "    prim0\t( \"0 1\" )\n}\n"},
            {"obj/geo1/cut1.init", "type = add\n"},
            {"obj/geo1/cut1.parm",
             "{\n    usept0\t( 1 )\n    pt0\t( 0.5 -1 0 )\n    usept1\t( 1 )\n    pt1\t( 0.5 1 "
             "0 )\n    prim0\t( \"0 1\" )\n}\n"},
            {"obj/geo1/curvesect1.init", "type = curvesect\n"},
            {"obj/geo1/curvesect1.parm", "{\n    left\t( 1 )\n}\n"},
            {"obj/geo1/curvesect1.chn",
             "{\n    channel tolerance\n    {\n      segment { length = 1 "
             "value = 0.001 0.01 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/curvesect1.def",
             "inputs\n{\n0\tface1\n1\tcut1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *node = dynamic_cast<SOP_Curvesect *>(director->findNode("/obj/geo1/curvesect1"));
    ASSERT_NE(node, nullptr) << err.str();
    ASSERT_NE(node->getChannel("tolerance"), nullptr);
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u);
        const GEO_Primitive *p = shown->primitive(0);
        ASSERT_EQ(p->getVertexCount(), 2);
        EXPECT_NEAR(p->getVertex(0).getPos().x(), 0, 1e-5f);
        EXPECT_NEAR(p->getVertex(1).getPos().x(), 0.5f, 1e-4f);
    }
}

} // namespace

// A face and a cutter, loaded from geometry files, that cross on every
// pair of their 200 edges (the face runs back and forth along the x axis,
// the cutter bounces across it) make 40,000 crossings: past the memory
// budget the cook fails with the budget's error and the face stays whole,
// rather than being cut at the crossings the budget happened to leave.
TEST_F(SOP_CurvesectTest, CrossingsPastTheMemoryBudgetFailTheCook)
{
    const int edges = 200;
    // One open polyline of edges + 1 points in the text geometry form.
    auto polylineFile = [&](const std::string &path, bool cutter) {
        std::ostringstream out;
        out << "PGEO V5\nNPoints " << edges + 1 << " NPrims 1\n"
            << "NPointGroups 0 NPrimGroups 0\n"
            << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
        for (int i = 0; i <= edges; i++) {
            if (cutter)
                out << ((i / 2) % 2 ? "0.9 " : "0.1 ") << (i % 2 ? "-1" : "1") << " 0 1\n";
            else
                out << i % 2 << " 0 0 1\n";
        }
        out << "Run 1 Poly\n" << edges + 1 << " :";
        for (int i = 0; i <= edges; i++)
            out << " " << i;
        out << "\nbeginExtra\nendExtra\n";
        return kvtest::writeFile(path, out.str());
    };
    kvtest::ScratchDir dir;
    ASSERT_TRUE(polylineFile(dir.file("face.kvg"), false));
    ASSERT_TRUE(polylineFile(dir.file("cutter.kvg"), true));
    SOP_Node *faces = make("file"), *cutters = make("file");
    faces->setString(UT_String(dir.file("face.kvg").c_str()), "file", 0, 0.0f);
    cutters->setString(UT_String(dir.file("cutter.kvg").c_str()), "file", 0, 0.0f);
    SOP_Node *node = curvesect(faces, cutters);
    node->setInt("xsect", 1, 0, 0);
    OP_Context ctx(0);
    for (SOP_Node *in : {faces, cutters}) {
        GU_Detail *d = in->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPrimitives(), 1u);
    }
    struct Case {
        const char *name;
        int64_t room;
        bool refused;
    } cases[] = {{"256 kilobytes", int64_t(256) << 10, true},
                 {"64 megabytes", int64_t(64) << 20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        node->destroyCookedData();
        const int64_t held = UT_MemoryBudget::getHeld();
        UT_MemoryBudget::setLimit(held + c.room);
        GU_Detail *d = node->getCookedGeo(ctx);
        UT_MemoryBudget::setLimit(0);
        UT_String text;
        node->getErrorManager().getErrorMessages(text);
        const std::string messages = text.buffer() ? text.buffer() : "";
        if (c.refused) {
            EXPECT_GE(node->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
            EXPECT_NE(messages.find("memory budget"), std::string::npos) << messages;
            if (d) {
                ASSERT_EQ(d->numPrimitives(), 1u);
                EXPECT_EQ(d->primitive(0)->getVertexCount(), edges + 1);
            }
        } else {
            ASSERT_NE(d, nullptr);
            EXPECT_LT(node->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << messages;
            // Cut at its crossings: the face is in pieces.
            EXPECT_GT(d->numPrimitives(), 1u);
        }
    }
}
