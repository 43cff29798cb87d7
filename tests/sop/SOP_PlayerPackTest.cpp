// The player's own surface operators (line thick, rectangle, texture): their
// rows in the family's table, their layouts, and a project holding each of them
// (with an animated camera and an animated size) loaded through the
// director and cooked at two times against the reference script.
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_LineThick.h"
#include "sop/SOP_Table.h"
#include "sop/SOP_Rectangle.h"
#include "sop/SOP_Texture.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace soppacktest {
namespace {

class SOP_PlayerPackTest : public ProjectFixture {
public:
    // The camera (focal 50, aperture 44.1: a window 4.41 wide at depth 10
    // half-widths) slides along x from 0 to 1 in the first second; the
    // rectangle rect1 widens from 1 to 3.
    Members project()
    {
        const std::string straight = dir.file("straight.kvg");
        kvtest::writeFile(straight,
                          "PGEO V5\nNPoints 3 NPrims 1\n"
                          "NPointGroups 0 NPrimGroups 0\n"
                          "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 "
                          "NAttrib 0\n0 0 0 1\n1 0 0 1\n3 0 0 1\n"
                          "Run 1 Poly\n3 : 0 1 2\nbeginExtra\nendExtra\n");
        // A closed unit square in the xy plane, counter-clockwise seen from +z.
        const std::string square = dir.file("square.kvg");
        kvtest::writeFile(square,
                          "PGEO V5\nNPoints 4 NPrims 1\n"
                          "NPointGroups 0 NPrimGroups 0\n"
                          "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 "
                          "NAttrib 0\n0 0 0 1\n1 0 0 1\n1 1 0 1\n0 1 0 1\n"
                          "Run 1 Poly\n4 < 0 1 2 3\nbeginExtra\nendExtra\n");
        // The same square 1e12 on a side: the sums of its normal square
        // past the largest float.
        const std::string bigSquare = dir.file("bigsquare.kvg");
        kvtest::writeFile(bigSquare,
                          "PGEO V5\nNPoints 4 NPrims 1\n"
                          "NPointGroups 0 NPrimGroups 0\n"
                          "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 "
                          "NAttrib 0\n0 0 0 1\n1e12 0 0 1\n1e12 1e12 0 1\n0 1e12 0 1\n"
                          "Run 1 Poly\n4 < 0 1 2 3\nbeginExtra\nendExtra\n");
        // No points and no primitives.
        const std::string empty = dir.file("empty.kvg");
        kvtest::writeFile(empty,
                          "PGEO V5\nNPoints 0 NPrims 0\n"
                          "NPointGroups 0 NPrimGroups 0\n"
                          "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 "
                          "NAttrib 0\nbeginExtra\nendExtra\n");
        auto node = [](const std::string &name, const std::string &type,
                       const std::string &parms, const std::string &inputs =
                                                     std::string()) {
            Members m = {{"obj/geo1/" + name + ".init", "type = " + type + "\n"}};
            if (!parms.empty())
                m.push_back({"obj/geo1/" + name + ".parm", "{\n" + parms + "}\n"});
            if (!inputs.empty())
                m.push_back({"obj/geo1/" + name + ".def",
                             "inputs\n{\n" + inputs + "}\nend\n"});
            return m;
        };
        Members all = {
            {"obj/cam1.init", "type = cam\n"},
            {"obj/cam1.parm", "{\n    focal\t( 50 )\n    aperture\t( 44.1 )\n}\n"},
            {"obj/cam1.chn", "{\n    channel tx\n    {\n      segment { length = 1 "
                             "value = 0 1 expr = linear() }\n    }\n}\n"},
            {"obj/geo1.init", "type = geo\n"},
            // An orthographic camera 6 wide whose window is shifted a
            // quarter to the right.
            {"obj/cam2.init", "type = cam\n"},
            {"obj/cam2.parm", "{\n    projection\t( 1 )\n    orthowidth\t( 6 )\n"
                              "    win\t( 0.25 0 )\n}\n"},
        };
        const std::vector<Members> nodes = {
            node("rect1", "rectangle", ""),
            node("rect2", "rectangle", "    orient\t( 1 )\n    t\t( 1 2 3 )\n    size\t( 2 4 )\n"),
            node("box1", "box", "    size\t( 2 4 6 )\n    t\t( 1 2 3 )\n"),
            node("rect3", "rectangle", "    orient\t( 2 )\n", "0\tbox1\n"),
            node("rect4", "rectangle", "    orient\t( 3 )\n    camera\t( cam1 )\n"),
            node("rect5", "rectangle", "    orient\t( 3 )\n    camera\t( nosuch )\n"),
            node("rect6", "rectangle",
                 "    size\t( 2 1 )\n    t\t( 0.3 0.2 -5 )\n    texture\t( 0 )\n"),
            node("rect7", "rectangle",
                 "    orient\t( 3 )\n    camera\t( cam2 )\n    camz\t( -4 )\n"
                 "    size\t( 2 1 )\n    t\t( 1 0 0.5 )\n"),
            node("tex1", "texture", "    type\t( 5 )\n    s\t( 2 2 1 )\n", "0\trect1\n"),
            node("tex2", "texture", "    type\t( 5 )\n    angle\t( 90 )\n", "0\trect1\n"),
            node("tex3", "texture",
                 "    type\t( 9 )\n    camera\t( cam1 )\n    coord\t( 1 )\n", "0\trect6\n"),
            node("tex4", "texture", "    set\t( 2 )\n    coord\t( 2 )\n", "0\trect1\n"),
            node("circ1", "circle", "    type\t( 2 )\n"),
            node("lt1", "linethick", "", "0\tcirc1\n"),
            node("circ2", "circle", "    type\t( 3 )\n"),
            node("lt2", "linethick", "    divisions\t( 5 )\n    rows\t( 2 )\n", "0\tcirc2\n"),
            node("circ3", "circle", "    type\t( 1 )\n"),
            node("lt3", "linethick",
                 "    divisions\t( 5 )\n    rows\t( 2 )\n    shape\t( 1 )\n"
                 "    startwidth\t( 0 0 )\n    endwidth\t( 1 1 )\n",
                 "0\tcirc3\n"),
            node("lt5", "linethick", "    divisions\t( 5 )\n    rows\t( 2 )\n",
                 "0\tcirc3\n"),
            node("file1", "file", "    file\t( \"" + straight + "\" )\n"),
            node("file2", "file", "    file\t( \"" + square + "\" )\n"),
            node("lt8", "linethick",
                 "    startwidth\t( 0.1 0.3 )\n    endwidth\t( 0.1 0.3 )\n"
                 "    divisions\t( 9 )\n    rows\t( 2 )\n",
                 "0\tfile2\n"),
            node("file3", "file", "    file\t( \"" + bigSquare + "\" )\n"),
            node("lt9", "linethick",
                 "    startwidth\t( 0.1 0.3 )\n    endwidth\t( 0.1 0.3 )\n"
                 "    divisions\t( 9 )\n    rows\t( 2 )\n",
                 "0\tfile3\n"),
            node("lt4", "linethick", "", "0\tfile1\n"),
            node("lt10", "linethick", "    domain\t( 0.25 0.75 )\n", "0\tfile1\n"),
            node("lt11", "linethick", "    domain\t( 1 0 )\n", "0\tfile1\n"),
            node("lt12", "linethick", "    group\t( nosuch )\n", "0\tfile1\n"),
            node("circ4", "circle", "    type\t( 0 )\n"),
            node("lt13", "linethick", "", "0\tcirc4\n"),
            node("file4", "file", "    file\t( \"" + empty + "\" )\n"),
            node("file5", "file", "    file\t( \"" + dir.file("missing.kvg") + "\" )\n"),
            node("rect8", "rectangle", "    size\t( 2 4 )\n    t\t( 1 2 3 )\n", "0\tfile4\n"),
            node("rect9", "rectangle", "    size\t( 2 4 )\n    t\t( 1 2 3 )\n", "0\tfile5\n"),
            node("rect10", "rectangle", "    orient\t( 3 )\n    camera\t( nosuch )\n",
                 "0\tfile5\n"),
            node("lt6", "linethick", "    divisions\t( 100000 )\n    rows\t( 100000 )\n",
                 "0\tcirc3\n"),
            node("lt7", "linethick", "    divisions\t( 60 )\n", "0\tcirc3\n"),
            node("tex5", "texture", "    texlayer\t( 1000000000 )\n", "0\trect1\n"),
        };
        for (const Members &m : nodes)
            all.insert(all.end(), m.begin(), m.end());
        all.push_back({"obj/geo1/rect1.chn",
                       "{\n    channel sizex\n    {\n      segment { length = 1 "
                       "value = 1 3 expr = linear() }\n    }\n}\n"});
        return all;
    }

    static std::vector<UT_Vector4> polyPoints(const GU_Detail &d)
    {
        std::vector<UT_Vector4> out;
        const auto *poly = dynamic_cast<const GEO_PrimPoly *>(d.primitive(0));
        if (poly)
            for (int i = 0; i < poly->getVertexCount(); i++)
                out.push_back(poly->getVertex(unsigned(i)).getPt()->getPos());
        return out;
    }
    // The (u, v) of the polygon's vertices (or points) in a layer.
    static std::vector<std::pair<float, float>> uvs(const GU_Detail &d,
                                                    int vertex, int layer)
    {
        std::vector<std::pair<float, float>> out;
        const int offset = d.findTextureAttribute(
            vertex ? GEO_VERTEX_DICT : GEO_POINT_DICT, layer);
        const auto *poly = dynamic_cast<const GEO_PrimPoly *>(d.primitive(0));
        if (offset < 0 || !poly)
            return out;
        for (int i = 0; i < poly->getVertexCount(); i++) {
            const GEO_Vertex &v = poly->getVertex(unsigned(i));
            const float *f = vertex ? v.getData().floatAt(offset)
                                    : v.getPt()->getData().floatAt(offset);
            out.push_back({f[0], f[1]});
        }
        return out;
    }
};

TEST_F(SOP_PlayerPackTest, RegistrationAddsTheThreeTypesOnce)
{
    OP_OperatorTable *table = OPgetOperatorTable("Sop", "sop");
    ASSERT_NE(table, nullptr);
    struct Row {
        const char *name, *label;
        int minInputs, maxInputs;
        unsigned flags;
    } rows[] = {{"linethick", "Line Thick", 1, 1, 0},
                {"rectangle", "Rectangle", 0, 1, 0x2},
                {"texture", "Texture", 1, 1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        OP_OperatorType *type = table->getOperatorType(r.name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), r.label);
        EXPECT_EQ(type->getMinInputs(), r.minInputs);
        EXPECT_EQ(type->getMaxInputs(), r.maxInputs);
        EXPECT_EQ(type->getFlags(), r.flags);
    }
    // The family's installer or the pack's registration again: the table
    // keeps its types.
    const int count = table->getTypeCount();
    OP_OperatorType *rectangle = table->getOperatorType("rectangle");
    SOPinstallOperators(table);
    SOPregisterPlayerOperators();
    EXPECT_EQ(table->getTypeCount(), count);
    EXPECT_EQ(table->getOperatorType("rectangle"), rectangle);
}

TEST_F(SOP_PlayerPackTest, LayoutsFollowTheirDescriptions)
{
    struct Case {
        const char *type;
        std::vector<std::string> rows;
    } cases[] = {
        {"texture", {"group|0x3|1|-||*", "texlayer|0x302|1|0|h0..s4|",
          "type|0x1|1|0||texture,polar,cylin,rowcol,face,modify,suniform,saverage,sarclen,persp",
          "axis|0x1|1|2||x,y,z",
          "camera|0x3|1|__no_object__||*",
          "coord|0x1|1|0||natural,point,vertex",
          "s|0x222|3|1,1,1||", "offset|0x222|3|0,0,0||",
          "angle|0x1242|1|0|s0..s360|",
          "fixseams|0x101|1|1||"}},
        {"rectangle", {"orient|0x1|1|0||xy,yz,zx,cam",
          "camera|0x3|1|camout||*", "size|0x212|2|1,1||",
          "t|0x212|3|0,0,0||", "camz|0x202|1|-10|s-20..s0|",
          "texture|0x1|1|1||off,face"}},
        {"linethick", {"group|0x3|1|-||*", "startwidth|0x202|2|0.1,0.1||",
          "endwidth|0x202|2|0.5,0.5||",
          "divisions|0x302|1|4|h2..s20|",
          "rows|0x302|1|4|h2..s20|", "domain|0x202|2|0,1|h0..h1|",
          "shape|0x1|1|0||linear,easein,easeout,ease,cubic",
          "symmetric|0x101|1|0||"}},
    };
    OP_OperatorTable *table = OPgetOperatorTable("Sop", "sop");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        OP_OperatorType *type = table->getOperatorType(c.type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(describeAll(type->getTemplates()), c.rows);
    }
}

TEST_F(SOP_PlayerPackTest, RectanglesAtTwoTimes)
{
    load(project());
    ASSERT_NE(sop("/obj/geo1/rect1"), nullptr) << loadErrors.str();
    const float h = 4.41f;
    struct Case {
        const char *path;
        float t;
        std::vector<UT_Vector4> points;
    } cases[] = {
        {"/obj/geo1/rect1", 0,
         {{-0.5, -0.5, 0, 1}, {0.5, -0.5, 0, 1}, {0.5, 0.5, 0, 1}, {-0.5, 0.5, 0, 1}}},
        {"/obj/geo1/rect1", 1,
         {{-1.5, -0.5, 0, 1}, {1.5, -0.5, 0, 1}, {1.5, 0.5, 0, 1}, {-1.5, 0.5, 0, 1}}},
        {"/obj/geo1/rect2", 0,
         {{3, 0, 0, 1}, {3, 2, 0, 1}, {3, 2, 4, 1}, {3, 0, 4, 1}}},
        {"/obj/geo1/rect3", 0,
         {{0, 2, 0, 1}, {2, 2, 0, 1}, {2, 2, 6, 1}, {0, 2, 6, 1}}},
        {"/obj/geo1/rect4", 0,
         {{-h, h, -10, 1}, {h, h, -10, 1}, {h, -h, -10, 1}, {-h, -h, -10, 1}}},
        {"/obj/geo1/rect4", 1,
         {{1 - h, h, -10, 1}, {1 + h, h, -10, 1}, {1 + h, -h, -10, 1},
          {1 - h, -h, -10, 1}}},
        {"/obj/geo1/rect5", 0,
         {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}},
        // Orthographic: k = 1, h = 0.5 * 6 = 3 whatever Camera Z is; the
        // window 0.25 .. 1.25 by 0 .. 1 gives L -1.5, R 4.5, B -3, T 3;
        // Size (2, 1) about its centre and Center (1, 0) give L' -3.5,
        // R' 8.5, T' 3, B' -3; the depth is -4 + 0.5.
        {"/obj/geo1/rect7", 0,
         {{-3.5f, 3, -3.5f, 1}, {8.5f, 3, -3.5f, 1}, {8.5f, -3, -3.5f, 1},
          {-3.5f, -3, -3.5f, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.t));
        GU_Detail *d = cook(c.path, c.t);
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        ASSERT_EQ(d->numPrimitives(), 1u);
        EXPECT_EQ(d->numPoints(), 4u);
        const std::vector<UT_Vector4> got = polyPoints(*d);
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(got[size_t(i)][k], c.points[size_t(i)][k], 1e-4)
                    << "vertex " << i << " component " << k;
    }
    // An input that fails to cook brings its error into the rectangle
    // through the lock, also in a camera view that finds no camera; an
    // empty input is the single point at the origin; a working input
    // leaves the rectangle without error.
    struct InputCase {
        const char *path;
        bool failed;
        std::vector<UT_Vector4> points;
    } inputCases[] = {
        {"/obj/geo1/rect8", false,
         {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}},
        // A node with an error hands out no geometry: only the error is
        // checked.
        {"/obj/geo1/rect9", true, {}},
        {"/obj/geo1/rect10", true, {}},
    };
    for (const InputCase &c : inputCases) {
        SCOPED_TRACE(c.path);
        GU_Detail *d = cook(c.path, 0);
        const int severity = sop(c.path)->getErrorManager().getSeverity();
        EXPECT_EQ(severity >= UT_SEVERITY_ERROR, c.failed) << errorsOf(sop(c.path));
        if (c.points.empty())
            continue;
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        const std::vector<UT_Vector4> got = polyPoints(*d);
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(got[size_t(i)][k], c.points[size_t(i)][k], 1e-6)
                    << "vertex " << i << " component " << k;
    }
    // Face coordinates by default; none when they are off.
    using UV = std::vector<std::pair<float, float>>;
    EXPECT_EQ(uvs(*cook("/obj/geo1/rect1", 0), 1, 0),
              (UV{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_LT(cook("/obj/geo1/rect6", 0)->findTextureAttribute(GEO_VERTEX_DICT), 0);
    // A camera that is not there is no error of the rectangle's own: the
    // polygon is made, on the origin, and the node reports nothing.
    EXPECT_EQ(sop("/obj/geo1/rect5")->getErrorManager().getSeverity(), UT_SEVERITY_NONE)
        << errorsOf(sop("/obj/geo1/rect5"));
}

TEST_F(SOP_PlayerPackTest, CameraMenusListTheCameraObjects)
{
    load(project());
    ASSERT_NE(director->findNode("/obj/cam1"), nullptr) << loadErrors.str();
    struct Case {
        const char *type;
        std::vector<std::string> tokens;
    } cases[] = {{"texture", {"__no_object__", "_separator_", "cam1", "cam2"}},
                 {"rectangle", {"cam1", "cam2"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const PRM_Template *t =
            OPgetOperatorTable("Sop", "sop")->getOperatorType(c.type)->getTemplates();
        while (t->getType() && std::string(t->getToken()) != "camera")
            t++;
        ASSERT_NE(t->getChoiceListPtr(), nullptr);
        PRM_Name *items = nullptr;
        t->getChoiceListPtr()->getChoiceNames(items);
        std::vector<std::string> got;
        for (int i = 0; items && items[i].getToken(); i++)
            got.push_back(items[i].getToken());
        // The geometry object is no camera.
        EXPECT_EQ(got, c.tokens);
    }
}

// The labels the rectangle's parameters and menu items show.
TEST_F(SOP_PlayerPackTest, RectangleLabels)
{
    const PRM_Template *t =
        OPgetOperatorTable("Sop", "sop")->getOperatorType("rectangle")->getTemplates();
    ASSERT_NE(t, nullptr);
    struct Row {
        const char *label;
        const char *items;  // menu item labels, ';'-separated; null: none listed
    } rows[] = {{"Orientation", "XY plane;YZ plane;ZX plane;Fill Camera View"},
                {"Camera", nullptr},
                {"Size", nullptr},
                {"Center", nullptr},
                {"Camera Z", nullptr},
                {"Texture Coordinates", "Off;Face"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_NE(t->getType(), 0u);
        EXPECT_STREQ(t->getLabel(), r.label);
        if (r.items) {
            ASSERT_NE(t->getChoiceListPtr(), nullptr);
            std::string labels;
            for (PRM_Name *n = t->getChoiceListPtr()->getItems(); n && n->getToken(); n++)
                labels += std::string(labels.empty() ? "" : ";") + n->getLabel();
            EXPECT_EQ(labels, r.items);
        }
        t++;
    }
    EXPECT_EQ(t->getType(), 0u);
}

// A camera-filling rectangle cooks again when its camera or its own object
// changes (it depends on both), is placed relative to its own object, and
// at a Camera Z of 0 collapses to the camera's position. Turning the
// coordinates off removes the ones an earlier cook made.
TEST_F(SOP_PlayerPackTest, RectangleFollowsItsCameraAndObject)
{
    load(project());
    ASSERT_NE(sop("/obj/geo1/rect4"), nullptr) << loadErrors.str();
    auto run = [this](const char *cmd) {
        std::ostringstream out, err;
        director->getCommandManager()->execute(cmd, 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << cmd;
    };
    auto expectCorners = [this](float x0, float x1, float y0, float y1, float z) {
        GU_Detail *d = cook("/obj/geo1/rect4", 0);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/rect4"));
        const std::vector<UT_Vector4> got = polyPoints(*d);
        ASSERT_EQ(got.size(), 4u);
        // Top-left, top-right, bottom-right, bottom-left.
        const float want[4][3] = {{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}};
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(got[size_t(i)][k], want[i][k], 1e-4)
                    << "vertex " << i << " component " << k;
    };
    // Focal 50, aperture 44.1, depth 10: half a side is 0.5 * 10 / (50 / 44.1).
    {
        SCOPED_TRACE("as loaded");
        expectCorners(-4.41f, 4.41f, -4.41f, 4.41f, -10);
    }
    // Focal 100 halves the window.
    run("opparm /obj/cam1 focal 100");
    {
        SCOPED_TRACE("focal 100");
        expectCorners(-2.205f, 2.205f, -2.205f, 2.205f, -10);
    }
    // The rectangle's own object moved 2 along x and 1 along z: the view
    // seen from the object sits 2 to the left and 1 nearer.
    run("opparm /obj/geo1 t 2 0 1");
    {
        SCOPED_TRACE("object moved");
        expectCorners(-4.205f, 0.205f, -2.205f, 2.205f, -11);
    }
    run("opparm /obj/geo1/rect4 camz 0");
    {
        SCOPED_TRACE("camera z 0");
        expectCorners(-2, -2, 0, 0, -1);
    }

    using UV = std::vector<std::pair<float, float>>;
    EXPECT_EQ(uvs(*cook("/obj/geo1/rect1", 0), 1, 0),
              (UV{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    run("opparm /obj/geo1/rect1 texture off");
    GU_Detail *d = cook("/obj/geo1/rect1", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->findTextureAttribute(GEO_VERTEX_DICT, 0), 0);
}

TEST_F(SOP_PlayerPackTest, TexturesModifyRotateLayerAndCamera)
{
    load(project());
    using UV = std::vector<std::pair<float, float>>;
    struct Case {
        const char *path;
        int vertex, layer;
        UV expected;
    } cases[] = {
        {"/obj/geo1/tex1", 1, 0, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"/obj/geo1/tex2", 1, 0, {{0, 0}, {0, -1}, {1, -1}, {1, 0}}},
        // The orthographic projection into layer 2 keeps the face layer.
        {"/obj/geo1/tex4", 1, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"/obj/geo1/tex4", 1, 1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " layer " + std::to_string(c.layer));
        GU_Detail *d = cook(c.path, 0);
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        const UV got = uvs(*d, c.vertex, c.layer);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-6);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-6);
        }
    }
    // Layer 2 holds the projection: the rectangle's corners span 0..1.
    const UV layer2 = uvs(*cook("/obj/geo1/tex4", 0), 1, 2);
    ASSERT_EQ(layer2.size(), 4u);
    EXPECT_NEAR(layer2[2].first - layer2[0].first, 1, 1e-6);
    EXPECT_NEAR(layer2[2].second - layer2[0].second, 1, 1e-6);

    // Perspective from the sliding camera against GLU's projection.
    const double fovy = 2 * std::atan(44.1 / 100.0) * 180 / M_PI;
    std::string input;
    std::vector<std::vector<std::pair<float, float>>> got;
    for (float t : {0.0f, 1.0f}) {
        GU_Detail *d = cook("/obj/geo1/tex3", t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/tex3"));
        got.push_back(uvs(*d, 0, 0));
        int i = 0;
        for (const UT_Vector4 &p : polyPoints(*d))
            input += "persp t" + std::to_string(int(t)) + "_" +
                     std::to_string(i++) + " " + std::to_string(fovy) +
                     " 0.001 1000 " + std::to_string(p.x() - t) + " " +
                     std::to_string(p.y()) + " " + std::to_string(p.z()) + "\n";
    }
    RefRows ref;
    ASSERT_TRUE(reference(input, ref));
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE("time " + std::to_string(t) + " point " + std::to_string(i));
            ASSERT_EQ(got[size_t(t)].size(), 4u);
            const auto &row = ref["t" + std::to_string(t) + "_" + std::to_string(i)];
            ASSERT_EQ(row.size(), 1u);
            EXPECT_NEAR(got[size_t(t)][size_t(i)].first, row[0][0], 1e-5);
            EXPECT_NEAR(got[size_t(t)][size_t(i)].second, row[0][1], 1e-5);
        }
}

TEST_F(SOP_PlayerPackTest, LineThickStrips)
{
    load(project());
    // Row 0 to the last row of each column: the strip's width there.
    auto widths = [](const GEO_Hull &h) {
        std::vector<float> out;
        for (unsigned c = 0; c < h.getNumCols(); c++) {
            const UT_Vector4 a = h.getVertex(0, c).getPt()->getPos();
            const UT_Vector4 b = h.getVertex(h.getNumRows() - 1, c).getPt()->getPos();
            out.push_back(std::sqrt((a.x() - b.x()) * (a.x() - b.x()) +
                                    (a.y() - b.y()) * (a.y() - b.y()) +
                                    (a.z() - b.z()) * (a.z() - b.z())));
        }
        return out;
    };
    const float mid = 2 * (1 - std::cos(float(M_PI) / 4));
    struct Case {
        const char *path;
        unsigned type, rows, cols;
        std::vector<float> widths;
    } cases[] = {
        {"/obj/geo1/lt1", GEOPRIMNURBSURF, 4, 4, {0.2f, 0.2f + 0.8f / 3, 0.2f + 1.6f / 3, 1.0f}},
        {"/obj/geo1/lt2", GEOPRIMBEZSURF, 4, 7, {}},
        {"/obj/geo1/lt5", GEOPRIMMESH, 2, 5, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}},
        {"/obj/geo1/lt3", GEOPRIMMESH, 2, 5, {0, -1, mid, -1, 2}},
        {"/obj/geo1/lt4", GEOPRIMMESH, 4, 4, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        for (float t : {0.0f, 1.0f}) {
            GU_Detail *d = cook(c.path, t);
            ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
            ASSERT_EQ(d->numPrimitives(), 1u);
            const auto *h = dynamic_cast<const GEO_Hull *>(d->primitive(0));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->getTypeId(), c.type);
            EXPECT_EQ(h->getNumRows(), c.rows);
            EXPECT_EQ(h->getNumCols(), c.cols);
            const std::vector<float> w = widths(*h);
            for (size_t i = 0; i < c.widths.size() && i < w.size(); i++) {
                if (c.widths[i] >= 0) {
                    EXPECT_NEAR(w[i], c.widths[i], 1e-5) << "column " << i;
                }
            }
        }
    }
    // Counts past what the budget holds are refused before anything is
    // made.
    for (const char *path : {"/obj/geo1/lt6", "/obj/geo1/tex5"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(cook(path, 0), nullptr);
        EXPECT_NE(errorsOf(sop(path)).find("memory budget"), std::string::npos)
            << errorsOf(sop(path));
    }
    // Only strips are output: the input lines are not copied.
    EXPECT_EQ(cook("/obj/geo1/lt4", 0)->numPoints(), 16u);
}

// Domain picks the stretch of each face the strip covers: on the open
// polyline (0,0,0) (1,0,0) (3,0,0) a unit u is the polygon parameter 2u,
// so the four columns (t = 0, 1/3, 2/3, 1) of Domain (0.25, 0.75) sit at
// parameters 0.5, 5/6, 7/6, 1.5, that is x = 0.5, 5/6, 4/3, 2, and
// Domain (1, 0) runs back from x = 3 through 5/3 and 2/3 to 0. The line
// is straight, so its normal and B are zero: every row lies on it. Worked
// by hand.
TEST_F(SOP_PlayerPackTest, LineThickDomainGroupAndNonFaces)
{
    load(project());
    struct Case {
        const char *path;
        std::vector<float> xs;
    } cases[] = {
        {"/obj/geo1/lt10", {0.5f, 5.0f / 6, 4.0f / 3, 2}},
        {"/obj/geo1/lt11", {3, 5.0f / 3, 2.0f / 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        GU_Detail *d = cook(c.path, 0);
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        ASSERT_EQ(d->numPrimitives(), 1u);
        const auto *h = dynamic_cast<const GEO_Hull *>(d->primitive(0));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->getNumCols(), 4u);
        for (unsigned col = 0; col < 4; col++)
            for (unsigned row = 0; row < h->getNumRows(); row++) {
                const UT_Vector4 p = h->getVertex(row, col).getPt()->getPos();
                EXPECT_NEAR(p.x(), c.xs[col], 1e-5) << "row " << row << " column " << col;
                EXPECT_NEAR(p.y(), 0, 1e-6);
                EXPECT_NEAR(p.z(), 0, 1e-6);
            }
    }
    // A group that names nothing: SOP error 2 with the pattern, no strip.
    cook("/obj/geo1/lt12", 0);
    SOP_Node *bad = sop("/obj/geo1/lt12");
    EXPECT_GE(bad->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    EXPECT_NE(errorsOf(bad).find("Invalid group (nosuch)."), std::string::npos)
        << errorsOf(bad);
    // A primitive circle is no face: nothing is made, and no error.
    GU_Detail *none = cook("/obj/geo1/lt13", 0);
    ASSERT_NE(none, nullptr) << errorsOf(sop("/obj/geo1/lt13"));
    ASSERT_EQ(cook("/obj/geo1/circ4", 0)->numPrimitives(), 1u);
    EXPECT_EQ(none->numPrimitives(), 0u);
    EXPECT_EQ(none->numPoints(), 0u);
}

TEST_F(SOP_PlayerPackTest, AHullThatCannotBeMadeIsReported)
{
    load(project());
    ASSERT_NE(cook("/obj/geo1/circ3", 0), nullptr);
    // An interrupt stops the hull's point loop: the strip is not made and
    // the cook says so, without failing. The warning departs from "no error
    // is added": a line on the error stream alone is out of a player's
    // sight, so a missing strip would pass for a whole cook.
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback([](UT_Interrupt *me, int code, const char *) {
        if (code == UT_INTERRUPT_POLL)
            me->interrupt(0);
    });
    std::ostringstream notices;
    auto toNotices = std::make_unique<kvtest::StreamRedirect>(std::cerr, notices);
    GU_Detail *d = cook("/obj/geo1/lt7", 0);
    toNotices.reset();
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    // The line on the error stream, as written.
    EXPECT_NE(notices.str().find("Unable to create hull: rows=4 cols=60 \n\r"),
              std::string::npos)
        << notices.str();
    SOP_Node *n = sop("/obj/geo1/lt7");
    ASSERT_NE(d, nullptr) << errorsOf(n);
    EXPECT_EQ(d->numPrimitives(), 0u);
    EXPECT_EQ(n->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_NE(errorsOf(n).find("Unable to create hull: rows=4 cols=60"),
              std::string::npos)
        << errorsOf(n);
}

// The two width components lie on either side of the line: row 0 at
// P - a·B and the last row at P + b·B, with B = N × T. The square's normal
// is (0, 0, -1) by the orientation rule; halfway along its first side (u
// 0.5 of 4 sides) T is +x and B is -y, halfway along its second side T is +y
// and B is +x. Worked by hand.
TEST_F(SOP_PlayerPackTest, LineThickWidthsTakeTheirSides)
{
    load(project());
    GU_Detail *d = cook("/obj/geo1/lt8", 0);
    ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/lt8"));
    ASSERT_EQ(d->numPrimitives(), 1u);
    const auto *h = dynamic_cast<const GEO_Hull *>(d->primitive(0));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->getNumRows(), 2u);
    ASSERT_EQ(h->getNumCols(), 9u);
    struct Want {
        unsigned row, col;
        float x, y, z;
    } wants[] = {
        {0, 1, 0.5f, 0.1f, 0}, {1, 1, 0.5f, -0.3f, 0},
        {0, 3, 0.9f, 0.5f, 0}, {1, 3, 1.3f, 0.5f, 0},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(testing::Message() << "row " << w.row << " column " << w.col);
        const UT_Vector4 p = h->getVertex(w.row, w.col).getPt()->getPos();
        EXPECT_NEAR(p.x(), w.x, 1e-5);
        EXPECT_NEAR(p.y(), w.y, 1e-5);
        EXPECT_NEAR(p.z(), w.z, 1e-5);
        EXPECT_EQ(p.w(), 1.0f);
    }
    // On the square 1e12 on a side the normal is still (0, 0, -1): its
    // length is taken without overflow, so B is -y halfway along the first
    // side and the strip keeps its widths there (an overflowing length
    // would give a zero normal and a strip of no width).
    d = cook("/obj/geo1/lt9", 0);
    ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/lt9"));
    h = dynamic_cast<const GEO_Hull *>(d->primitive(0));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->getNumCols(), 9u);
    EXPECT_NEAR(h->getVertex(0, 1).getPt()->getPos().y(), 0.1f, 1e-6);
    EXPECT_NEAR(h->getVertex(1, 1).getPt()->getPos().y(), -0.3f, 1e-6);
    EXPECT_FLOAT_EQ(h->getVertex(0, 1).getPt()->getPos().x(), 5e11f);
}

TEST_F(SOP_PlayerPackTest, LineThickShapesAndHullSizes)
{
    const float pi = float(M_PI);
    struct Case {
        int shape, symmetric;
        float t, f;
    } cases[] = {
        {0, 0, 0.25f, 0.25f},
        {1, 0, 0.5f, 1 - std::cos(pi / 4)},
        {2, 0, 0.5f, std::sin(pi / 4)},
        {3, 0, 0.25f, 0.5f - 0.5f * std::cos(pi / 4)},
        {4, 0, 0.25f, (3 - 0.5f) * 0.0625f},
        {0, 1, 0.5f, 1},
        {0, 1, 1, 0},
        {0, 1, 0.75f, 0.5f},
        {9, 0, 0.5f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shape) + (c.symmetric ? " symmetric " : " ") +
                     std::to_string(c.t));
        EXPECT_NEAR(SOP_LineThick::shapeWeight(c.shape, c.symmetric, c.t), c.f, 1e-6);
    }
    struct Size {
        unsigned type;
        int rows, cols, outRows, outCols;
    } sizes[] = {
        {GEOPRIMPOLY, 1, 5, 2, 5},        {GEOPRIMNURBCURVE, 2, 5, 4, 5},
        {GEOPRIMBEZCURVE, 2, 5, 4, 7},    {GEOPRIMBEZCURVE, 8, 10, 10, 10},
    };
    for (const Size &s : sizes) {
        int r = s.rows, c = s.cols;
        SOP_LineThick::hullSize(s.type, r, c);
        EXPECT_EQ(r, s.outRows);
        EXPECT_EQ(c, s.outCols);
    }
}

} // namespace
} // namespace soppacktest
