// The extrude operator: its parameter layout; a project written with our
// CPIO writer, loaded through the director and cooked at two frames (a
// square with a hole becomes a solid with a tunnel whose volume follows an
// animated depth scale); a node added by commands; output groups that
// already exist; group patterns naming nothing; the "Initialize Extrusion"
// button.
#include "sop/SOP_Extrude.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

struct LayoutCase {
    const char *token;
    const char *label; // null: not checked (the folder switcher)
    unsigned type;
    float defaultValue;
    const char *defaultText; // string defaults
    const char *menu;        // item tokens joined by ";"
};

std::string
menuOf(const PRM_Template &t)
{
    std::string s;
    PRM_ChoiceList *menu = t.getChoiceListPtr();
    if (!menu || !menu->getItems())
        return s;
    for (const std::string &item : SopFixture::listedTokens(menu->getItems(), 16))
        s += (s.empty() ? "" : ";") + item;
    return s;
}

// The reference script's answers by record id (see tests/gu/extrude_ref.py).
std::map<std::string, std::vector<std::string>>
reference(const std::string &input)
{
    std::map<std::string, std::vector<std::string>> out;
    kvtest::ScratchDir dir;
    const std::string path = dir.file("in.txt");
    std::string text;
    if (!kvtest::writeFile(path, input) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/gu/extrude_ref.py' '" + path + "'",
                           &text) != 0)
        return out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string id, word;
        w >> id;
        while (w >> word)
            out[id].push_back(word);
    }
    return out;
}

double
field(const std::vector<std::string> &words, const char *name)
{
    for (size_t i = 0; i + 1 < words.size(); i++)
        if (words[i] == name)
            return std::stod(words[i + 1]);
    ADD_FAILURE() << "no " << name;
    return NAN;
}

// A copy of a cooked detail with its meshes as polygons, as a mesh record.
std::string
meshRecord(const GU_Detail &cooked, const std::string &id)
{
    GU_Detail d;
    d.GEO_Detail::copy(cooked);
    GU_ConvertParms c;
    c.fromTypes = GEOPRIMMESH;
    c.toType = GEOPRIMPOLY;
    d.convert(c);
    std::ostringstream s;
    s.precision(9);
    s << "mesh " << id << "\n";
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        s << "p " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        s << "f";
        for (int v = 0; v < d.primitive(i)->getVertexCount(); v++)
            s << " " << d.primitive(i)->getVertex(unsigned(v)).getPt()->getNum();
        s << "\n";
    }
    return s.str() + "end\n";
}

class SOP_ExtrudeTest : public SopFixture {
protected:
    // A geometry node holding one closed polygon of the given corners.
    SOP_Node *face(const std::vector<std::pair<float, float>> &ring)
    {
        soptest::TestGeo *g = geo(int(ring.size()));
        g->onCook = [ring](soptest::TestGeo &n) {
            GU_Detail *d = n.getOutputDetail();
            for (size_t i = 0; i < ring.size(); i++)
                d->point(unsigned(i))->setPos(UT_Vector4(ring[i].first, ring[i].second, 0, 1));
        };
        return g;
    }
};

} // namespace

TEST_F(SOP_ExtrudeTest, ParameterLayout)
{
    const unsigned STR = PRM_WORD_STRING, MENU = PRM_WORD_MENU, FLT = PRM_WORD_FLOAT,
                   TOG = PRM_WORD_TOGGLE;
    const char *const faces = "outNone;face;Convex";
    const LayoutCase cases[] = {
        {"sourceGrp", "Source Group", STR, 0, nullptr, nullptr},
        {"xsectionGrp", "X-Section Group", STR, 0, nullptr, nullptr},
        {"stdswitcher", nullptr, PRM_WORD_SWITCHER, 14, nullptr, nullptr},
        {"doFuse", "Fuse Points", MENU, 2, nullptr, "off;all;min;on"},
        {"frontType", "Front Face", MENU, 1, nullptr, faces},
        {"backType", "Back Face", MENU, 1, nullptr, faces},
        {"sideType", "Side Mesh", MENU, 5, nullptr, "outNone;rows;cols;rowcol;triangles;quads;alttriangles"},
        {"initExtrude", "Initialize Extrusion", PRM_WORD_BUTTON, 0, nullptr, nullptr},
        {"thickxlate", "Thickness ", FLT, 0, nullptr, nullptr},
        {"thickscale", "Thickness ", FLT, 1, nullptr, nullptr},
        {"depthxlate", "Depth\t   ", FLT, 0, nullptr, nullptr},
        {"depthscale", "Depth\t   ", FLT, 1, nullptr, nullptr},
        {"vertex", "Vertex", PRM_WORD_INT, 0, nullptr, nullptr},
        {"doCusp", "Cusp Polygonal Sides", TOG, 0, nullptr, nullptr},
        {"cuspangle", "Side Cusp Angle", PRM_WORD_ANGLE, 20, nullptr, nullptr},
        {"shareFaces", "Consolidate Faces to Mesh", TOG, 0, nullptr, nullptr},
        {"removeSharedSides", "Remove Shared Sides", TOG, 0, nullptr, nullptr},
        {"newg", "Create Output Groups", TOG, 0, nullptr, nullptr},
        {"frontgrp", "Front Group", STR, 0, "extrudeFront", nullptr},
        {"backgrp", "Back Group", STR, 0, "extrudeBack", nullptr},
        {"sidegrp", "Side Group", STR, 0, "extrudeSide", nullptr},
    };
    const PRM_Template *t = SOPgetExtrudeTemplates();
    size_t n = 0;
    while (t[n].getType())
        n++;
    ASSERT_EQ(n, sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < n; i++) {
        const LayoutCase &c = cases[i];
        SCOPED_TRACE(c.token);
        EXPECT_STREQ(t[i].getToken(), c.token);
        if (c.label) {
            EXPECT_STREQ(t[i].getLabel(), c.label);
        }
        EXPECT_EQ(t[i].getType(), c.type);
        EXPECT_EQ(t[i].getVectorSize(), c.type == PRM_WORD_SWITCHER ? 2 : 1);
        const PRM_Default *d = t[i].getDefault(0);
        if (c.defaultText) {
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->getString(), c.defaultText);
        }
        if (d) {
            EXPECT_EQ(d->getFloat(), c.defaultValue);
        }
        EXPECT_EQ(menuOf(t[i]), c.menu ? c.menu : "");
        if (t[i].getChoiceListPtr() && c.menu) {
            EXPECT_EQ(t[i].getChoiceListPtr()->getType(), 4097);
        }
        EXPECT_EQ(t[i].getCallback() != nullptr, c.type == PRM_WORD_BUTTON);
    }
    // The second folder holds the four group parameters.
    EXPECT_EQ(t[2].getDefault(1)->getFloat(), 4);
    // The menus' labels.
    const struct {
        int parm;
        std::vector<std::string> items;
    } menus[] = {
        {3, {"off|No fusion", "all|Clamp all points", "min|Clamp minimal set",
             "on|Clamp individual face"}},
        {4, {"outNone|No Output", "face|Output Face", "Convex|Convex Face"}},
        {5, {"outNone|No Output", "face|Output Face", "Convex|Convex Face"}},
        {6, {"outNone|No Output", "rows|Rows", "cols|Columns", "rowcol|Rows and Columns",
             "triangles|Triangles", "quads|Quadrilaterals", "alttriangles|Alternating triangles"}},
    };
    for (const auto &m : menus) {
        SCOPED_TRACE(t[m.parm].getToken());
        ASSERT_NE(t[m.parm].getChoiceListPtr(), nullptr);
        EXPECT_EQ(SopFixture::listed(t[m.parm].getChoiceListPtr()->getItems(), 16), m.items);
    }
    EXPECT_STREQ(t[2].getDefault(0)->getString(), "Values");
    EXPECT_STREQ(t[2].getDefault(1)->getString(), "Groups");
}

// With output groups on, a name already used in the input fails the cook
// with error 5 and extrudes nothing.
TEST_F(SOP_ExtrudeTest, AnExistingOutputGroupFailsWithErrorFive)
{
    auto *in = static_cast<soptest::TestGeo *>(face({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    auto place = in->onCook;
    in->onCook = [place](soptest::TestGeo &n) {
        place(n);
        GU_Detail *d = n.getOutputDetail();
        d->primitiveGroups().newGroup("extrudeFront")->add(d->primitive(0));
    };
    SOP_Node *ex = make("extrude");
    ex->setInput(0, in);
    ex->setInt("newg", 1, 0, 0);
    EXPECT_EQ(ex->getCookedGeo(ctx), nullptr);
    EXPECT_GE(ex->getErrorManager().findError("SOP", 5), 0) << errors(ex);
    EXPECT_NE(errors(ex).find("The current group name `extrudeFront' already exists."),
              std::string::npos)
        << errors(ex);

    // A fresh name makes the three groups with their members.
    ex->setString(UT_String("capfront"), "frontgrp", 0, 0);
    GU_Detail *d = ex->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(ex);
    const struct {
        const char *name;
        int members;
    } groups[] = {{"capfront", 1}, {"extrudeBack", 1}, {"extrudeSide", 1}};
    for (const auto &g : groups) {
        SCOPED_TRACE(g.name);
        GB_PrimitiveGroup *grp = d->primitiveGroups().find(g.name);
        ASSERT_NE(grp, nullptr);
        EXPECT_EQ(grp->entries(), g.members);
    }
    EXPECT_EQ(d->primitiveGroups().find("_extrude_Fronts_"), nullptr);
}

// Cusping works on polygons. Without a source group every mesh of the
// output becomes polygons first, a mesh of the input as well as the side
// mesh; with a source group only the side meshes of the extrusion do. The
// meshes of the source group itself are not what is converted there: the
// extrusion has deleted the group's faces by then and puts its sides in no
// source group, so converting that group would leave every side a mesh and
// the cusp would reach none of them.
TEST_F(SOP_ExtrudeTest, CuspingTurnsMeshesIntoPolygons)
{
    auto *in = static_cast<soptest::TestGeo *>(face({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    auto place = in->onCook;
    in->onCook = [place](soptest::TestGeo &n) {
        place(n);
        GU_Detail *d = n.getOutputDetail();
        GU_PrimMesh *grid = GU_PrimMesh::build(d, 2, 2, 0, 0, 0, 1);
        ASSERT_NE(grid, nullptr);
        for (int k = 0; k < 4; k++)
            grid->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(5.0f + float(k % 2), 5.0f + float(k / 2), 0, 1));
    };
    auto meshes = [](const GU_Detail &d) {
        int n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            n += d.primitive(i)->getTypeId() == GEOPRIMMESH;
        return n;
    };
    const struct {
        const char *what;
        int cusp;
        const char *source;
        int meshes; // left in the output
    } cases[] = {
        {"no cusping: the side mesh and the input's mesh", 0, "", 2},
        {"cusping without a source group", 1, "", 0},
        {"cusping with a source group", 1, "0", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *ex = make("extrude");
        ex->setInput(0, in);
        ex->setInt("doCusp", c.cusp, 0, 0);
        ex->setString(UT_String(c.source), "sourceGrp", 0, 0);
        GU_Detail *d = ex->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ex);
        EXPECT_EQ(meshes(*d), c.meshes);
    }
}

// Cusping turns the side mesh into polygons after the output groups were
// filled: the polygons take the mesh's place in the side group, with or
// without a source group, so that the group a user asked for still names
// the sides.
TEST_F(SOP_ExtrudeTest, CuspedSidesStayInTheSideGroup)
{
    SOP_Node *in = face({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const struct {
        const char *what;
        const char *source;
    } cases[] = {{"without a source group", ""}, {"with a source group", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *ex = make("extrude");
        ex->setInput(0, in);
        ex->setInt("doCusp", 1, 0, 0);
        ex->setInt("newg", 1, 0, 0);
        ex->setString(UT_String(c.source), "sourceGrp", 0, 0);
        GU_Detail *d = ex->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ex);
        GB_PrimitiveGroup *sides = d->primitiveGroups().find("extrudeSide");
        ASSERT_NE(sides, nullptr);
        // The square's four side quadrilaterals, each a polygon now.
        EXPECT_EQ(sides->entries(), 4);
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            if (sides->contains(d->primitive(i))) {
                EXPECT_EQ(d->primitive(i)->getTypeId(), unsigned(GEOPRIMPOLY));
            }
        }
        EXPECT_EQ(d->primitiveGroups().find("extrudeFront")->entries(), 1);
        EXPECT_EQ(d->primitiveGroups().find("extrudeBack")->entries(), 1);
    }
}

// The output group names are read at time 0: at frame 3 the groups keep
// the names made from $F at frame 1.
TEST_F(SOP_ExtrudeTest, OutputGroupNamesAreReadAtTimeZero)
{
    SOP_Node *ex = make("extrude");
    ex->setInput(0, face({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    ex->setInt("newg", 1, 0, 0);
    const char *tokens[] = {"frontgrp", "backgrp", "sidegrp"};
    for (const char *token : tokens)
        ex->setString(UT_String((std::string(token) + "$F").c_str()), token, 0, 0);
    OP_Context frame3(2.0f / OPgetRootManager()->getFramesPerSecond());
    GU_Detail *d = ex->getCookedGeo(frame3);
    ASSERT_NE(d, nullptr) << errors(ex);
    for (const char *token : tokens) {
        SCOPED_TRACE(token);
        const GB_PrimitiveGroup *g = d->primitiveGroups().find((std::string(token) + "1").c_str());
        ASSERT_NE(g, nullptr) << errors(ex);
        EXPECT_GT(g->entries(), 0);
        EXPECT_EQ(d->primitiveGroups().find((std::string(token) + "3").c_str()), nullptr);
    }
}

TEST_F(SOP_ExtrudeTest, GroupPatternsNamingNothingFailWithErrorTwo)
{
    SOP_Node *in = face({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SOP_Node *section = face({{0, 0}, {1, 1}, {0, 1}});
    const struct {
        const char *parm;
        const char *pattern;
    } cases[] = {{"sourceGrp", "nothere"}, {"xsectionGrp", "nosection"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parm);
        SOP_Node *ex = make("extrude");
        ex->setInput(0, in);
        ex->setInput(1, section);
        ex->setString(UT_String(c.pattern), c.parm, 0, 0);
        EXPECT_EQ(ex->getCookedGeo(ctx), nullptr);
        EXPECT_NE(errors(ex).find(std::string("Invalid group (") + c.pattern + ")."),
                  std::string::npos)
            << errors(ex);
    }
}

// The button on a face 10 wide without a profile input: the built-in
// profile has no width and runs from -1 to 0, so thickness keeps scale 1
// and offset 0, depth gets 10 x 0.15 and offset 0.
TEST_F(SOP_ExtrudeTest, InitializeSetsTheTransformsFromTheGeometry)
{
    SOP_Node *in = face({{0, 0}, {10, 0}, {10, 2}, {0, 2}});
    SOP_Node *ex = make("extrude");
    ex->setInput(0, in);
    ex->setFloat("thickscale", 3, 0, 0);
    ex->setFloat("depthxlate", 2, 0, 0);
    ASSERT_NE(ex->getCookedGeo(ctx), nullptr) << errors(ex);
    EXPECT_EQ(SOP_Extrude::initializeCallback(static_cast<OP_Node *>(ex), 0, 0.0f), 1);
    const struct {
        const char *parm;
        float value;
    } cases[] = {{"thickscale", 1}, {"thickxlate", 0}, {"depthscale", 1.5f}, {"depthxlate", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parm);
        EXPECT_FLOAT_EQ(ex->evalFloat(c.parm, 0, 0.0f), c.value);
    }
    // The next cook extrudes 1.5 deep.
    GU_Detail *d = ex->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(ex);
    UT_BoundingBox box;
    d->getBBox(&box);
    EXPECT_NEAR(box.zmax - box.zmin, 1.5, 1e-5);
}

namespace {

class SOP_ExtrudeProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

} // namespace

// A project: a diamond with a diamond hole wound the other way (two circle
// polygons), merged and extruded with a depth scale keyed from 1 to 3, and
// a second extrude added by commands with no caps. At two frames the first
// is a closed solid whose volume is shapely's area of the region times the
// depth; the second is an open tube.
TEST_F(SOP_ExtrudeProjectTest, ProjectCooksAtTwoFrames)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::string project = dir.file("extrude.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/outer.init", "type = circle\n"},
            {"obj/geo1/outer.parm", "{\n    type\t( 1 )\n    divs\t( 4 )\n}\n"},
            {"obj/geo1/hole.init", "type = circle\n"},
            {"obj/geo1/hole.parm",
             "{\n    type\t( 1 )\n    divs\t( 4 )\n    rad\t( 0.25 -0.25 )\n}\n"},
            {"obj/geo1/both.init", "type = merge\n"},
            {"obj/geo1/both.def", "inputs\n{\n0\touter\n1\thole\n}\nend\n"},
            {"obj/geo1/ex.init", "type = extrude\n"},
            {"obj/geo1/ex.def", "inputs\n{\n0\tboth\n}\nflags = display on\nend\n"},
            {"obj/geo1/ex.chn", "{\n    channel depthscale\n    {\n      segment { length = 1 "
                                "value = 1 3 expr = linear() }\n    }\n}\n"},
        });
    }
    std::ostringstream out, err;
    CMD_Manager *cmd = director->getCommandManager();
    cmd->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    cmd->execute("opcf /obj/geo1", 0, &out, &err, 1);
    cmd->execute("opadd extrude tube", 0, &out, &err, 1);
    cmd->execute("opwire outer -0 tube", 0, &out, &err, 1);
    cmd->execute("opparm tube frontType outNone backType outNone", 0, &out, &err, 1);
    auto *ex = dynamic_cast<SOP_Extrude *>(director->findNode("/obj/geo1/ex"));
    auto *tube = dynamic_cast<SOP_Extrude *>(director->findNode("/obj/geo1/tube"));
    ASSERT_NE(ex, nullptr) << err.str();
    ASSERT_NE(tube, nullptr) << err.str();

    const struct {
        const char *id;
        float t, depth;
    } frames[] = {{"f0", 0.0f, 1.0f}, {"f1", 0.5f, 2.0f}};
    std::string input =
        "region diamond 1 0 0 1 -1 0 0 -1 hole 0.25 0 0 0.25 -0.25 0 0 -0.25\n";
    for (const auto &f : frames) {
        SCOPED_TRACE(f.id);
        OP_Context at(f.t);
        GU_Detail *d = ex->getCookedGeo(at);
        ASSERT_NE(d, nullptr) << SopFixture::errors(ex);
        // Two side meshes and one bridged face each way.
        EXPECT_EQ(d->numPrimitives(), 4u);
        input += meshRecord(*d, f.id);
        GU_Detail *open = tube->getCookedGeo(at);
        ASSERT_NE(open, nullptr) << SopFixture::errors(tube);
        EXPECT_EQ(open->numPrimitives(), 1u);
        input += meshRecord(*open, std::string("tube_") + f.id);
    }
    auto ref = reference(input);
    const double area = field(ref["diamond"], "area");
    EXPECT_NEAR(area, 1.875, 1e-9);
    for (const auto &f : frames) {
        SCOPED_TRACE(f.id);
        const auto &m = ref[f.id];
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(int(field(m, "closed")), 1);
        EXPECT_EQ(int(field(m, "oriented")), 1);
        EXPECT_NEAR(std::fabs(field(m, "volume")), area * f.depth, 1e-5);
        EXPECT_EQ(int(field(ref[std::string("tube_") + f.id], "closed")), 0);
    }
}
