// The creep, join, joint, align and curveclay operators: their parameter
// layouts, each in a project loaded through the director and cooked at two
// frames (one animated parameter), the creep Initialize menu, and curve
// clay's modes and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "obj/OBJ_Node.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Creep.h"
#include "tests/geo/GdTestDetail.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;
using Members = std::vector<std::pair<std::string, std::string>>;

std::string chn(const char *channel, float a, float b)
{
    return std::string("{\n    channel ") + channel +
           "\n    {\n      segment { length = 1 value = " + std::to_string(a) + " " +
           std::to_string(b) + " expr = linear() }\n    }\n}\n";
}

class SOP_CurveOpsProjectTest : public kvtest::WiredTree {
public:
    SOP_Node *load(const Members &m)
    {
        soptest::loadProject(*director, dir.file("p.kvn"), m, err);
        return dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/out"));
    }
    SOP_Node *node(const char *name)
    {
        return dynamic_cast<SOP_Node *>(director->findNode((std::string("/obj/geo1/") + name).c_str()));
    }
    kvtest::ScratchDir dir;
    std::ostringstream err;
};

UT_Vector3 pos3(const GU_Detail &d, unsigned i)
{
    const UT_Vector4 &p = d.point(i)->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// The output of g becomes one flat NURB sheet of n x n control vertices at
// (column, row, 0); with n = 8 its knots are clamped and uniform over
// [0, 5]. The sheet, for adding profiles.
GEO_PrimNURBMesh *claySheet(soptest::TestGeo &g, unsigned n)
{
    g.getOutputDetail()->clear();
    auto *m = dynamic_cast<GEO_PrimNURBMesh *>(g.getOutputDetail()->appendPrimitive(GEOPRIMNURBSURF));
    GU_SplineSurface::buildGrid(m, int(n), int(n), GEO_HULL_QUAD, 0, 0, 1);
    for (unsigned r = 0; r < n; r++)
        for (unsigned c = 0; c < n; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    if (n == 8) {
        const float k[] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
        m->setUBasis(new GB_NURBBasis(k, 12, 4));
        m->setVBasis(new GB_NURBBasis(k, 12, 4));
    }
    return m;
}

// The output of g becomes one flat bicubic NURB patch of 4 x 4 control
// vertices evenly over [0, width] x [0, 1], its knots clamped on [0, 1].
void bicubicPatch(soptest::TestGeo &g, float width)
{
    g.getOutputDetail()->clear();
    auto *m = dynamic_cast<GEO_PrimNURBMesh *>(g.getOutputDetail()->appendPrimitive(GEOPRIMNURBSURF));
    GU_SplineSurface::buildGrid(m, 4, 4, GEO_HULL_QUAD, 0, 0, 1);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(width * float(c) / 3, float(r) / 3, 0, 1));
    const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    m->setUBasis(new GB_NURBBasis(k, 8, 4));
    m->setVBasis(new GB_NURBBasis(k, 8, 4));
}

} // namespace

TEST(SOP_CurveOpsLayoutTest, ParametersFollowTheTables)
{
    const char *RST = "srt;str;rst;rts;tsr;trs";
    const char *ROT = "xyz;xzy;yxz;yzx;zxy;zyx";
    const char *SPLIT = "all;group;skip";
    soptest::expectSopLayout("creep", {{"Initialize", 0x201, 1, "0", "", "initfill;initundistort"},
                  {"t", 0x212, 3, "0,0,0", "", nullptr},
                  {"r", 0x212, 3, "0,0,0", "", nullptr},
                  {"s", 0x212, 3, "1,1,1", "", nullptr}});
    soptest::expectSopLayout("join", {{"group", 0x3, 1, "", "", "*"},
                 {"blend", 0x101, 1, "1", "", nullptr},
                 {"tolerance", 0x202, 1, "1", "3 0 3 1", nullptr},
                 {"bias", 0x202, 1, "0.5", "3 0 3 1", nullptr},
                 {"knotmult", 0x101, 1, "0", "", nullptr},
                 {"proximity", 0x101, 1, "1", "", nullptr},
                 {"dir", 0x1, 1, "0", "", "ujoin;vjoin"},
                 {"joinop", 0x1, 1, "0", "", SPLIT},
                 {"inc", 0x302, 1, "2", "3 2 1 20", nullptr},
                 {"loop", 0x101, 1, "0", "", nullptr},
                 {"prim", 0x101, 1, "0", "", nullptr}});
    soptest::expectSopLayout("joint", {{"group", 0x3, 1, "", "", "*"},
                  {"divs", 0x302, 1, "4", "", nullptr},
                  {"preserve1", 0x101, 1, "1", "", nullptr},
                  {"preserve2", 0x101, 1, "1", "", nullptr},
                  {"orient", 0x101, 1, "1", "", nullptr},
                  {"smoothpath", 0x101, 1, "1", "", nullptr},
                  {"smoothtwist", 0x101, 1, "1", "", nullptr},
                  {"majoraxes", 0x101, 1, "0", "", nullptr},
                  {"mintwist", 0x101, 1, "1", "", nullptr},
                  {"lrscale", 0x202, 2, "1,1", "", nullptr},
                  {"lroffset", 0x202, 2, "0,0", "", nullptr}});
    soptest::expectSopLayout("align", {{"group", 0x3, 1, "", "", "*"},
                  {"align", 0x1, 1, "0", "", SPLIT},
                  {"inc", 0x302, 1, "2", "3 2 1 20", nullptr},
                  {"stdswitcher", 0x409, 2, "7,6", "", nullptr},
                  {"bias", 0x202, 1, "0.5", "3 0 3 1", nullptr},
                  {"leftuv", 0x202, 2, "0,0", "3 0 3 1", nullptr},
                  {"rightuv", 0x202, 2, "0,0", "3 0 3 1", nullptr},
                  {"rightuvend", 0x202, 2, "1,1", "3 0 3 1", nullptr},
                  {"individual", 0x101, 1, "1", "", nullptr},
                  {"dotrans", 0x101, 1, "1", "", nullptr},
                  {"dorotate", 0x101, 1, "1", "", nullptr},
                  {"xOrd", 0x1, 1, "0", "", RST},
                  {"rOrd", 0x1, 1, "0", "", ROT},
                  {"t", 0x212, 3, "0,0,0", "", nullptr},
                  {"r", 0x212, 3, "0,0,0", "", nullptr},
                  {"s", 0x212, 3, "1,1,1", "", nullptr},
                  {"p", 0x212, 3, "0,0,0", "", nullptr}});
    soptest::expectSopLayout(
        "curveclay",
        {{"facegroup", 0x3, 1, "", "", "*"},
         {"surfgroup", 0x3, 1, "", "", "*"},
         {"divs", 0x302, 1, "10", "3 0 1 100", nullptr},
         {"sharp", 0x202, 1, "0.5", "3 0 3 1", nullptr},
         {"refine", 0x202, 1, "0.5", "3 -1 3 1", nullptr},
         {"switcher", 0x409, 2, "2,5", "", nullptr},
         {"projop", 0x1, 1, "0", "", "xaxis;yaxis;zaxis;mindist;other"},
         {"projdir", 0x202, 3, "0,0,1", "", nullptr},
         {"deformop", 0x1, 1, "0", "", "snormal;xaxis;yaxis;zaxis;other"},
         {"deformdir", 0x202, 3, "0,0,1", "", nullptr},
         {"deformlen", 0x202, 1, "0", "1 -10 1 10", nullptr},
         {"deforminside", 0x101, 1, "0", "", nullptr},
         {"individual", 0x101, 1, "1", "", nullptr}});
    struct Inputs {
        const char *type;
        int min, max;
    } inputs[] = {{"creep", 2, 2}, {"join", 1, 1}, {"joint", 1, 1}, {"align", 1, 2},
                  {"curveclay", 1, 3}};
    for (const Inputs &k : inputs) {
        SCOPED_TRACE(k.type);
        OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType(k.type);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getMinInputs(), k.min);
        EXPECT_EQ(op->getMaxInputs(), k.max);
    }
}

TEST_F(SOP_CurveOpsProjectTest, CreepLaysTheLineOntoTheGrid)
{
    SOP_Node *out = load(
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/grid1.init", "type = grid\n"},
         {"obj/geo1/grid1.parm",
          "{\n    type\t( 2 )\n    size\t( 2 1 )\n    rows\t( 4 )\n    cols\t( 4 )\n}\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm", "{\n    pa\t( 0.1 0.2 0 )\n    pb\t( 0.8 0.7 0.3 )\n    "
                                 "points\t( 5 )\n}\n"},
         {"obj/geo1/out.init", "type = creep\n"},
         {"obj/geo1/out.def", "inputs\n{\n0\tline1\n1\tgrid1\n}\nflags = display on\nend\n"},
         {"obj/geo1/out.chn", chn("tx", 0, 0.1f)}});
    ASSERT_NE(out, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *line = node("line1")->getCookedGeo(ctx);
        GU_Detail *grid = node("grid1")->getCookedGeo(ctx);
        GU_Detail *d = out->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << SopFixture::errors(out);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(d->numPoints(), 5u);
        const GEO_Primitive *path = grid->primitive(0);
        for (unsigned i = 0; i < 5; i++) {
            UT_Vector3 s = pos3(*line, i);
            UT_Vector4 p, du, dv;
            path->evaluate(p, s.x() + t * 0.1f, s.y(), 0, 0);
            path->evaluate(du, s.x() + t * 0.1f, s.y(), 1, 0);
            path->evaluate(dv, s.x() + t * 0.1f, s.y(), 0, 1);
            UT_Vector3 a(du.x(), du.y(), du.z()), b(dv.x(), dv.y(), dv.z()), n;
            a.normalize();
            b.normalize();
            n.cross(b, a);
            n.normalize();
            UT_Vector3 want = UT_Vector3(p.x(), p.y(), p.z()) + n * s.z();
            UT_Vector3 got = pos3(*d, i);
            EXPECT_NEAR(got.x(), want.x(), 1e-5) << i;
            EXPECT_NEAR(got.y(), want.y(), 1e-5) << i;
            EXPECT_NEAR(got.z(), want.z(), 1e-5) << i;
        }
    }
}

TEST_F(SOP_CurveOpsProjectTest, JoinChainsTheLinesAndKeepsThemOnRequest)
{
    SOP_Node *out = load(
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm", "{\n    pa\t( 3 0 0 )\n    pb\t( 2 0 0 )\n}\n"},
         {"obj/geo1/line2.chn", chn("pax", 3, 5)},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tline1\n1\tline2\n}\nend\n"},
         {"obj/geo1/out.init", "type = join\n"},
         {"obj/geo1/out.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
         {"obj/geo1/out.parm", "{\n    blend\t( 0 )\n}\n"}});
    ASSERT_NE(out, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *d = out->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << SopFixture::errors(out);
        ASSERT_EQ(d->numPrimitives(), 1u);
        const GEO_Primitive *j = d->primitive(0);
        ASSERT_EQ(j->getVertexCount(), 4);
        // The closest ends meet: line2 runs reversed after line1.
        const float want[] = {0, 1, 2, 3 + 2 * t};
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(j->getVertex(unsigned(i)).getPos().x(), want[i], 1e-5) << i;
    }
    out->setInt("prim", 1, 0, 0.0f);
    OP_Context ctx(0.0f);
    GU_Detail *d = out->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPrimitives(), 3u);
}

TEST_F(SOP_CurveOpsProjectTest, JointBuildsCirclesBetweenTheCircles)
{
    SOP_Node *out = load(
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/circle1.init", "type = circle\n"},
         {"obj/geo1/circle1.parm", "{\n    type\t( 0 )\n}\n"},
         {"obj/geo1/circle2.init", "type = circle\n"},
         {"obj/geo1/circle2.parm", "{\n    type\t( 0 )\n    t\t( 0 0 3 )\n}\n"},
         {"obj/geo1/circle2.chn", chn("tz", 3, 6)},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tcircle1\n1\tcircle2\n}\nend\n"},
         {"obj/geo1/out.init", "type = joint\n"},
         {"obj/geo1/out.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
         {"obj/geo1/out.parm", "{\n    divs\t( 3 )\n}\n"}});
    ASSERT_NE(out, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *d = out->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << SopFixture::errors(out);
        ASSERT_EQ(d->numPrimitives(), 5u);
        const float len = 3 + 3 * t;
        for (unsigned i = 0; i < 5; i++) {
            ASSERT_EQ(d->primitive(i)->getTypeId(), unsigned(GEOPRIMCIRCLE));
            // Coaxial circles: the Bezier path runs straight, its control
            // points at thirds, so the centres sit at t along z.
            EXPECT_NEAR(d->primitive(i)->getVertex(0).getPos().z(), len * float(i) / 4, 1e-5);
        }
    }
    // One circle, both preserve toggles off: nothing.
    out->setInt("preserve1", 0, 0, 0.0f);
    out->setInt("preserve2", 0, 0, 0.0f);
    out->setString(UT_String("0"), "group", 0, 0.0f);
    OP_Context ctx(0.0f);
    GU_Detail *d = out->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPrimitives(), 0u);
}

TEST_F(SOP_CurveOpsProjectTest, AlignMovesTheGridsTogether)
{
    SOP_Node *out = load(
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/grid1.init", "type = grid\n"},
         {"obj/geo1/grid1.parm", "{\n    type\t( 2 )\n    rows\t( 4 )\n    cols\t( 4 )\n}\n"},
         {"obj/geo1/grid2.init", "type = grid\n"},
         {"obj/geo1/grid2.parm",
          "{\n    type\t( 2 )\n    rows\t( 4 )\n    cols\t( 4 )\n    t\t( 3 1 2 )\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tgrid1\n1\tgrid2\n}\nend\n"},
         {"obj/geo1/out.init", "type = align\n"},
         {"obj/geo1/out.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
         {"obj/geo1/out.parm",
          "{\n    leftuv\t( 1 0.5 )\n    rightuv\t( 0 0.5 )\n    dorotate\t( 0 )\n}\n"},
         {"obj/geo1/out.chn", chn("bias", 0.5f, 1)}});
    ASSERT_NE(out, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *in = node("merge1")->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr);
        UT_Vector4 l0, r0;
        in->primitive(0)->evaluate(l0, 1, 0.5f, 0, 0);
        in->primitive(1)->evaluate(r0, 0, 0.5f, 0, 0);
        GU_Detail *d = out->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << SopFixture::errors(out);
        UT_Vector4 l, r;
        d->primitive(0)->evaluate(l, 1, 0.5f, 0, 0);
        d->primitive(1)->evaluate(r, 0, 0.5f, 0, 0);
        const float bias = 0.5f + 0.5f * t;
        for (int k = 0; k < 3; k++) {
            const float meet = (1 - bias) * l0[k] + bias * r0[k];
            EXPECT_NEAR(l[k], meet, 1e-5) << k;
            EXPECT_NEAR(r[k], meet, 1e-5) << k;
        }
    }
}

// With a second input each selected primitive moves towards that input's
// first primitive: member i meets it at the unit position spread evenly
// from Right UV to Right UV End, i / (members - 1) of the way (the target
// grid is open, so nothing is added for a closed end). The meeting point is
// bias x target + (1 - bias) x member; the member moves rigidly.
TEST_F(SOP_CurveOpsProjectTest, AlignSpreadsTheSetOverTheSecondInputsFirstPrimitive)
{
    const std::string grid = "{\n    type\t( 2 )\n    rows\t( 4 )\n    cols\t( 4 )\n";
    SOP_Node *out = load(
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/grid1.init", "type = grid\n"},
         {"obj/geo1/grid1.parm", grid + "}\n"},
         {"obj/geo1/grid2.init", "type = grid\n"},
         {"obj/geo1/grid2.parm", grid + "    t\t( 3 1 2 )\n}\n"},
         {"obj/geo1/target.init", "type = grid\n"},
         {"obj/geo1/target.parm", grid + "    t\t( -4 6 1 )\n    r\t( 20 0 35 )\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tgrid1\n1\tgrid2\n}\nend\n"},
         {"obj/geo1/out.init", "type = align\n"},
         {"obj/geo1/out.def",
          "inputs\n{\n0\tmerge1\n1\ttarget\n}\nflags = display on\nend\n"},
         {"obj/geo1/out.parm", "{\n    bias\t( 0.75 )\n    leftuv\t( 0 0 )\n"
                               "    rightuv\t( 0.25 0.5 )\n    rightuvend\t( 0.75 1 )\n"
                               "    dorotate\t( 0 )\n}\n"}});
    ASSERT_NE(out, nullptr) << err.str();
    OP_Context ctx(0.0f);
    GU_Detail *in = node("merge1")->getCookedGeo(ctx);
    GU_Detail *target = node("target")->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(target, nullptr);
    UT_Vector4 left[2], far[2], onTarget[2];
    for (int i = 0; i < 2; i++) {
        in->primitive(unsigned(i))->evaluate(left[i], 0, 0, 0, 0);
        in->primitive(unsigned(i))->evaluate(far[i], 1, 1, 0, 0);
        target->primitive(0)->evaluate(onTarget[i], 0.25f + 0.5f * float(i),
                                       0.5f + 0.5f * float(i), 0, 0);
    }
    GU_Detail *d = out->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << SopFixture::errors(out);
    ASSERT_EQ(d->numPrimitives(), 2u); // the target is not part of the output
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        UT_Vector4 l, f;
        d->primitive(unsigned(i))->evaluate(l, 0, 0, 0, 0);
        d->primitive(unsigned(i))->evaluate(f, 1, 1, 0, 0);
        for (int k = 0; k < 3; k++) {
            const float meet = 0.75f * onTarget[i][k] + 0.25f * left[i][k];
            EXPECT_NEAR(l[k], meet, 1e-4) << k;
            EXPECT_NEAR(f[k], far[i][k] + meet - left[i][k], 1e-4) << k;
        }
    }

    // A scale within 0.00001 of 0 is taken as 0.00001: such scales give the
    // same primitives as 0.00001 itself, and unlike a scale of 1. (All three
    // axes: the grids are flat, so one axis of the local frame is their
    // normal.)
    auto cookWithScale = [&](float sx) {
        for (int k = 0; k < 3; k++)
            out->setFloat("s", sx, k, 0.0f);
        std::vector<UT_Vector3> pts;
        if (GU_Detail *g = out->getCookedGeo(ctx))
            for (unsigned p = 0; p < g->numPoints(); p++)
                pts.push_back(pos3(*g, p));
        return pts;
    };
    const std::vector<UT_Vector3> tiny = cookWithScale(0.00001f);
    ASSERT_FALSE(tiny.empty()) << SopFixture::errors(out);
    for (float sx : {0.0f, -0.000004f, 0.000007f}) {
        SCOPED_TRACE(sx);
        const std::vector<UT_Vector3> got = cookWithScale(sx);
        ASSERT_EQ(got.size(), tiny.size());
        for (size_t p = 0; p < got.size(); p++)
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(got[p][k], tiny[p][k]) << p;
    }
    const std::vector<UT_Vector3> unit = cookWithScale(1.0f);
    ASSERT_EQ(unit.size(), tiny.size());
    float largest = 0;
    for (size_t p = 0; p < unit.size(); p++)
        largest = std::max(largest, float((unit[p] - tiny[p]).length()));
    EXPECT_GT(largest, 0.1f);
}

class SOP_CurveOpsTest : public SopFixture {};

TEST_F(SOP_CurveOpsTest, CreepInitializeWritesThePlacementAfterTheCook)
{
    soptest::TestGeo *square = geo(4);
    square->onCook = [](soptest::TestGeo &g) {
        const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (unsigned i = 0; i < 4; i++)
            g.getOutputDetail()->point(i)->setPos(UT_Vector4(xy[i][0], xy[i][1], 0, 1));
    };
    soptest::TestGeo *path = geo(4);
    path->onCook = [](soptest::TestGeo &g) { bicubicPatch(g, 2); };
    SOP_Node *creep = make("creep");
    creep->setInput(0, square);
    creep->setInput(1, path);
    creep->setFloat("s", 3, 0, 0.0f);
    creep->setFloat("t", 7, 1, 0.0f);
    struct Case {
        const char *name;
        int item;
        float t[3], s[3];
    } cases[] = {{"Fill path", 0, {0, 0, 0}, {1, 1, 1}},
                 {"Keep proportions", 1, {0.25f, 0, 0}, {0.5f, 1, 0.55f}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SOP_Creep::initializeCallback(creep, k.item, 0.0f);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(creep->evalFloat("t", i, 0.0f), k.t[i], 1e-5) << i;
            EXPECT_NEAR(creep->evalFloat("r", i, 0.0f), 0, 1e-6) << i;
            EXPECT_NEAR(creep->evalFloat("s", i, 0.0f), k.s[i], 1e-5) << i;
        }
        GU_Detail *d = creep->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(creep);
        // (0.5, 0.5) of the source goes to the middle of the path.
        EXPECT_NEAR(d->point(2)->getPos().x() + d->point(0)->getPos().x(), 2, 1e-5);
    }
}

// An ordinary cook: without a path primitive the output is the copy of the
// geometry and nothing is reported; a path that is not a surface (the test
// input's polygon) gives the node GU warning 2 and the points are still
// laid onto it.
TEST_F(SOP_CurveOpsTest, CreepWithoutAPathCopiesAndWarnsOnANonSurfacePath)
{
    soptest::TestGeo *square = geo(4);
    square->onCook = [](soptest::TestGeo &g) {
        const float xy[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
        for (unsigned i = 0; i < 4; i++)
            g.getOutputDetail()->point(i)->setPos(UT_Vector4(xy[i][0], xy[i][1], 0.25f, 1));
    };
    soptest::TestGeo *path = geo(0);
    path->onCook = [](soptest::TestGeo &g) { g.getOutputDetail()->clear(); };
    SOP_Node *creep = make("creep");
    creep->setInput(0, square);
    creep->setInput(1, path);
    GU_Detail *d = creep->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(creep);
    GU_Detail *in = square->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(d->numPoints(), 4u);
    for (unsigned i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(pos3(*d, i)[k], pos3(*in, i)[k]) << i;
    EXPECT_EQ(creep->getErrorManager().getSeverity(), UT_SEVERITY_NONE) << errors(creep);

    // A closed polygon of three points as the path.
    soptest::TestGeo *triangle = geo(3);
    creep->setInput(1, triangle);
    d = creep->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(creep);
    EXPECT_GE(creep->getErrorManager().findError("GU", 2), 0) << errors(creep);
    EXPECT_LT(creep->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    GU_Detail *poly = triangle->getCookedGeo(ctx);
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(d->numPoints(), 4u);
    for (unsigned i = 0; i < 4; i++) {
        // Height 0.25 along the normal of the unit evaluator's rates; the
        // polygon lies in the plane z = 0 with its rates along the plane.
        const UT_Vector3 s = pos3(*in, i);
        UT_Vector4 p;
        poly->primitive(0)->evaluate(p, s.x(), s.y(), 0, 0);
        EXPECT_NEAR(pos3(*d, i).x(), p.x(), 1e-5) << i;
        EXPECT_NEAR(pos3(*d, i).y(), p.y(), 1e-5) << i;
    }
}

// Without a path primitive the Initialize cook lays nothing out, so the
// placement it writes back is the one the parameters already hold.
TEST_F(SOP_CurveOpsTest, CreepInitializeWithoutAPathKeepsThePlacement)
{
    soptest::TestGeo *square = geo(4);
    soptest::TestGeo *path = geo(0);
    path->onCook = [](soptest::TestGeo &g) { g.getOutputDetail()->clear(); };
    SOP_Node *creep = make("creep");
    creep->setInput(0, square);
    creep->setInput(1, path);
    creep->setFloat("s", 3, 0, 0.0f);
    creep->setFloat("t", 7, 1, 0.0f);
    for (int item : {0, 1}) {
        SCOPED_TRACE(item);
        SOP_Creep::initializeCallback(creep, item, 0.0f);
        const float t[3] = {0, 7, 0}, s[3] = {3, 1, 1};
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(creep->evalFloat("t", i, 0.0f), t[i]) << i;
            EXPECT_FLOAT_EQ(creep->evalFloat("s", i, 0.0f), s[i]) << i;
        }
        EXPECT_LT(creep->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    }
}

// An input that fails ends the Initialize cook at the lock, which has
// already released what it locked: the inputs' lock counts are back where
// they were (a second release would free a lock another cook holds), and
// the placement stays.
TEST_F(SOP_CurveOpsTest, CreepInitializeWithAFailedInputKeepsLocksAndPlacement)
{
    soptest::TestGeo *square = geo(4);
    soptest::TestGeo *path = geo(4);
    path->fail = true;
    SOP_Node *creep = make("creep");
    creep->setInput(0, square);
    creep->setInput(1, path);
    creep->setFloat("t", 7, 1, 0.0f);
    for (int item : {0, 1}) {
        SCOPED_TRACE(item);
        square->setLockCount(1);
        EXPECT_EQ(SOP_Creep::initializeCallback(creep, item, 0.0f), 1);
        EXPECT_EQ(square->getLockCount(), 1);
        EXPECT_EQ(path->getLockCount(), 0);
        EXPECT_FLOAT_EQ(creep->evalFloat("t", 1, 0.0f), 7.0f);
    }
    square->setLockCount(0);
}

// Keep proportions on a source flat in x cannot be made: GU error 1 on the
// node, and the placement the parameters hold stays. The operation has
// overwritten its own copy with translate 0, rotate 0 and scale (1, 1, 0)
// by then; writing that back would throw away the user's placement for a
// flat one on a failure, so nothing is written.
TEST_F(SOP_CurveOpsTest, CreepKeepProportionsOnAFlatSourceKeepsThePlacement)
{
    soptest::TestGeo *line = geo(2);
    line->onCook = [](soptest::TestGeo &g) {
        g.getOutputDetail()->point(0)->setPos(UT_Vector4(0, 0, 0, 1));
        g.getOutputDetail()->point(1)->setPos(UT_Vector4(0, 1, 0, 1));
    };
    soptest::TestGeo *path = geo(4);
    path->onCook = [](soptest::TestGeo &g) { bicubicPatch(g, 1); };
    SOP_Node *creep = make("creep");
    creep->setInput(0, line);
    creep->setInput(1, path);
    creep->setFloat("s", 3, 2, 0.0f);
    creep->setFloat("t", 7, 1, 0.0f);
    // The ordinary cook lays the line onto the path first.
    GU_Detail *d = creep->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(creep);
    const auto asItCame = [](const GU_Detail &g) {
        for (unsigned i = 0; i < 2; i++)
            for (int k = 0; k < 3; k++)
                if (pos3(g, i)[k] != float(i == 1 && k == 1))
                    return false;
        return true;
    };
    ASSERT_FALSE(asItCame(*d));
    SOP_Creep::initializeCallback(creep, 1, 0.0f);
    EXPECT_GE(creep->getErrorManager().findError("GU", 1), 0) << errors(creep);
    // Nothing is deformed: the output is the line as it came in.
    d = creep->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numPoints(), 2u);
    EXPECT_TRUE(asItCame(*d));
    EXPECT_GE(creep->getErrorManager().findError("GU", 1), 0) << errors(creep);
    const float t[3] = {0, 7, 0}, s[3] = {1, 1, 3};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(creep->evalFloat("t", i, 0.0f), t[i]) << i;
        EXPECT_FLOAT_EQ(creep->evalFloat("s", i, 0.0f), s[i]) << i;
    }
}

TEST_F(SOP_CurveOpsTest, CurveclayPushesUnderItsProfileAndReportsItsErrors)
{
    soptest::TestGeo *surf = geo(4);
    surf->onCook = [](soptest::TestGeo &g) {
        gdPoly(*claySheet(g, 8)->profiles(1), {1, 1, 4, 1, 4, 4, 1, 4}, 1);
    };
    SOP_Node *clay = make("curveclay");
    clay->setInput(0, surf);
    clay->setFloat("deformlen", 2, 0, 0.0f);
    clay->setInt("deformop", 3, 0, 0.0f);
    clay->setFloat("refine", 0, 0, 0.0f);
    GU_Detail *d = clay->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clay);
    float top = 0;
    for (unsigned i = 0; i < d->numPoints(); i++)
        top = std::max(top, d->point(i)->getPos().z());
    EXPECT_GT(top, 1.0f);
    EXPECT_LE(top, 2.0f + 1e-5f);

    // A displacement axis past the menu, from a synth, moves nothing.
    for (int axis : {5, 7, -1}) {
        SCOPED_TRACE(axis);
        clay->setInt("deformop", axis, 0, 0.0f);
        d = clay->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(clay);
        for (unsigned i = 0; i < d->numPoints(); i++)
            EXPECT_EQ(d->point(i)->getPos().z(), 0.0f);
    }
    clay->setInt("deformop", 3, 0, 0.0f);

    // The surface group chooses the surfaces whose profiles are the rest
    // curves: the surface itself pushes as before, a pattern naming
    // nothing is an invalid group and no sculpting.
    clay->setString(UT_String("0"), "surfgroup", 0, 0.0f);
    d = clay->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clay);
    top = 0;
    for (unsigned i = 0; i < d->numPoints(); i++)
        top = std::max(top, d->point(i)->getPos().z());
    EXPECT_GT(top, 1.0f);
    clay->setString(UT_String("nothere"), "surfgroup", 0, 0.0f);
    EXPECT_EQ(clay->getCookedGeo(ctx), nullptr);
    EXPECT_GE(clay->getErrorManager().findError("SOP", 2), 0) << errors(clay);
    clay->setString(UT_String(""), "surfgroup", 0, 0.0f);

    // A face group naming the surface takes the surface's profiles as the
    // rest curves (the rest-face group holds (surface, profile) entries;
    // the surface itself in it would name no profile and sculpt nothing):
    // the same push as the empty pattern.
    clay->setString(UT_String("0"), "facegroup", 0, 0.0f);
    d = clay->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clay);
    top = 0;
    for (unsigned i = 0; i < d->numPoints(); i++)
        top = std::max(top, d->point(i)->getPos().z());
    EXPECT_GT(top, 1.0f);
    EXPECT_LE(top, 2.0f + 1e-5f);
    EXPECT_LT(clay->getErrorManager().findError("SOP", 38), 0) << errors(clay);

    // A face group naming nothing is an invalid group and no sculpting.
    clay->setString(UT_String("nothere"), "facegroup", 0, 0.0f);
    EXPECT_EQ(clay->getCookedGeo(ctx), nullptr);
    EXPECT_GE(clay->getErrorManager().findError("SOP", 2), 0) << errors(clay);
    clay->setString(UT_String(""), "facegroup", 0, 0.0f);

    // The surface normal of the flat sheet is the z axis, so a distance of
    // 1 lifts it under its profile by at most 1, like the Z axis.
    clay->setInt("deformop", 0, 0, 0.0f);
    clay->setFloat("deformlen", 1, 0, 0.0f);
    d = clay->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clay);
    top = 0;
    for (unsigned i = 0; i < d->numPoints(); i++)
        top = std::max(top, std::fabs(d->point(i)->getPos().z()));
    EXPECT_GT(top, 0.5f);
    EXPECT_LE(top, 1.0f + 1e-5f);

    // Inputs 1 and 2 without 3: the invalid source with an empty name.
    clay->setInput(1, geo(3));
    EXPECT_EQ(clay->getCookedGeo(ctx), nullptr);
    EXPECT_GE(clay->getErrorManager().findError("SOP", 0), 0) << errors(clay);
}

TEST_F(SOP_CurveOpsTest, CurveclayWithoutProfilesWarnsAndLeavesTheSurface)
{
    soptest::TestGeo *surf = geo(4);
    surf->onCook = [](soptest::TestGeo &g) {
        claySheet(g, 4);
    };
    SOP_Node *clay = make("curveclay");
    clay->setInput(0, surf);
    clay->setInt("deformop", 3, 0, 0.0f);
    clay->setFloat("deformlen", 2, 0, 0.0f);
    // divs 0 is the hard minimum and cooks.
    clay->setInt("divs", 0, 0, 0.0f);
    GU_Detail *d = clay->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(clay);
    EXPECT_GE(clay->getErrorManager().findError("SOP", 38), 0) << errors(clay);
    EXPECT_EQ(clay->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    for (unsigned i = 0; i < d->numPoints(); i++)
        EXPECT_EQ(d->point(i)->getPos().z(), 0.0f);
}

// Three inputs: the rest line of input 2 is projected onto the surface by
// the projection axis and moved onto the deform line of input 3. Along Z,
// by minimum distance and along a user direction (scaled to unit length)
// the line lands on the same place, so the sculpted heights agree.
TEST_F(SOP_CurveOpsTest, CurveclayThreeInputsProjectRestFacesOntoTheSurface)
{
    soptest::TestGeo *surf = geo(4);
    surf->onCook = [](soptest::TestGeo &g) {
        claySheet(g, 8);
    };
    auto line = [this](float z) {
        soptest::TestGeo *g = geo(2);
        g->onCook = [z](soptest::TestGeo &t) {
            GU_Detail *d = t.getOutputDetail();
            d->clear();
            GEO_PrimPoly *p = GU_PrimPoly::build(d, 2, 1, 1);
            p->getVertex(0).getPt()->setPos(UT_Vector4(2, 3.5f, z, 1));
            p->getVertex(1).getPt()->setPos(UT_Vector4(5, 3.5f, z, 1));
        };
        return g;
    };
    SOP_Node *clay = make("curveclay");
    clay->setInput(0, surf);
    clay->setInput(1, line(2.0f));
    clay->setInput(2, line(3.5f));
    clay->setFloat("refine", 0, 0, 0.0f);
    clay->setInt("divs", 12, 0, 0.0f);
    // The widest falloff, so the control vertices beside the line follow.
    clay->setFloat("sharp", 0, 0, 0.0f);
    struct Case {
        const char *name;
        int projop;
        float dir[3];
    } cases[] = {{"Z", 2, {0, 0, 1}}, {"Minimum Distance", 3, {0, 0, 1}},
                 {"User Defined:", 4, {0, 0, -4}}};
    std::vector<std::vector<float>> heights;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        clay->setInt("projop", k.projop, 0, 0.0f);
        for (int i = 0; i < 3; i++)
            clay->setFloat("projdir", k.dir[i], i, 0.0f);
        GU_Detail *d = clay->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(clay);
        std::vector<float> z;
        float top = 0;
        for (unsigned i = 0; i < d->numPoints(); i++) {
            z.push_back(d->point(i)->getPos().z());
            top = std::max(top, z.back());
        }
        EXPECT_GT(top, 0.5f);
        EXPECT_EQ(d->point(0)->getPos().z(), 0.0f);
        heights.push_back(z);
    }
    ASSERT_EQ(heights.size(), 3u);
    for (size_t c = 1; c < heights.size(); c++) {
        ASSERT_EQ(heights[c].size(), heights[0].size());
        for (size_t i = 0; i < heights[0].size(); i++)
            EXPECT_NEAR(heights[c][i], heights[0][i], 1e-3) << c << " point " << i;
    }
    // A division count past what is sampled per face, as a synth may
    // store it, is refused with the limit and nothing is sculpted.
    clay->setInt("divs", 1 << 20, 0, 0.0f);
    EXPECT_EQ(clay->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(clay).find("Divisions on Face 1.04858e+06 is out of range: at most 65536."),
              std::string::npos)
        << errors(clay);
    clay->setInt("divs", 12, 0, 0.0f);
    // A zero user direction is kept as it is, not scaled by its zero
    // length: the cook succeeds and no point takes a non-finite position.
    clay->setInt("projop", 4, 0, 0.0f);
    for (int i = 0; i < 3; i++)
        clay->setFloat("projdir", 0, i, 0.0f);
    GU_Detail *zero = clay->getCookedGeo(ctx);
    ASSERT_NE(zero, nullptr) << errors(clay);
    for (unsigned i = 0; i < zero->numPoints(); i++) {
        const UT_Vector4 &p = zero->point(i)->getPos();
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()))
            << "point " << i;
    }
    // A face group that names nothing in input 2 is an invalid group.
    clay->setString(UT_String("nothere"), "facegroup", 0, 0.0f);
    EXPECT_EQ(clay->getCookedGeo(ctx), nullptr);
    EXPECT_GE(clay->getErrorManager().findError("SOP", 2), 0) << errors(clay);
}

TEST_F(SOP_CurveOpsTest, JoinGroupsOfNAndSkipOverSixCurves)
{
    soptest::TestGeo *lines = geo(1);
    lines->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        for (int i = 0; i < 6; i++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(d, 2, 1, 1);
            p->getVertex(0).getPt()->setPos(UT_Vector4(float(3 * i), 0, 0, 1));
            p->getVertex(1).getPt()->setPos(UT_Vector4(float(3 * i + 1), 0, 0, 1));
        }
    };
    struct Case {
        const char *name;
        int mode;
        std::vector<std::vector<float>> joined;
    } cases[] = {
        {"groups of 2", 1, {{0, 1, 3, 4}, {6, 7, 9, 10}, {12, 13, 15, 16}}},
        {"every 2nd", 2, {{0, 1, 6, 7, 12, 13}, {3, 4, 9, 10, 15, 16}}},
        {"all", 0, {{0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SOP_Node *join = make("join");
        join->setInput(0, lines);
        join->setInt("blend", 0, 0, 0.0f);
        join->setInt("proximity", 0, 0, 0.0f);
        join->setInt("joinop", k.mode, 0, 0.0f);
        GU_Detail *d = join->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(join);
        ASSERT_EQ(d->numPrimitives(), k.joined.size());
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            std::vector<float> xs;
            for (int v = 0; v < d->primitive(i)->getVertexCount(); v++)
                xs.push_back(d->primitive(i)->getVertex(unsigned(v)).getPos().x());
            EXPECT_EQ(xs, k.joined[i]) << i;
        }
    }
}

// A group pattern that names nothing is SOP error 2 with the pattern and a
// failed cook (3). At the end of the operator's cook the join's output holds
// the unchanged copy of its input, and the joint has built nothing, its
// output keeping what the cook before it made; the node's cook then drops
// the data of the failed cook, so no geometry is handed on.
TEST_F(SOP_CurveOpsTest, AGroupNamingNothingIsAnInvalidGroup)
{
    soptest::TestGeo *in = geo(1);
    in->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        for (int i = 0; i < 3; i++) {
            GU_CircleParms p;
            p.detail = d;
            p.transform.identity();
            p.transform(3, 2) = float(3 * i);
            GU_PrimCircle::build(p, GEOPRIMCIRCLE);
        }
        for (int i = 0; i < 2; i++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(d, 2, 1, 1);
            p->getVertex(0).getPt()->setPos(UT_Vector4(float(3 * i), 5, 0, 1));
            p->getVertex(1).getPt()->setPos(UT_Vector4(float(3 * i + 1), 5, 0, 1));
        }
    };
    for (const char *type : {"join", "joint"}) {
        SCOPED_TRACE(type);
        SOP_Node *n = make(type);
        n->setInput(0, in);
        if (!strcmp(type, "join"))
            n->setString(UT_String("3 4"), "group", 0, 0.0f);
        else
            n->setInt("divs", 1, 0, 0.0f);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        // join: three circles and the two lines made one; joint: three
        // kept circles and one in-between circle per pair.
        const unsigned before = d->numPrimitives();
        EXPECT_EQ(before, strcmp(type, "join") ? 5u : 4u);
        n->setString(UT_String("nothere"), "group", 0, 0.0f);
        // The operator's own cook, as the node's cook runs it.
        n->getErrorManager().clearErrors();
        EXPECT_EQ(n->cookGeometry(ctx), UT_SEVERITY_ERROR);
        EXPECT_NE(errors(n).find("Invalid group (nothere)."), std::string::npos) << errors(n);
        const GU_Detail *kept = n->getOutputDetail();
        ASSERT_NE(kept, nullptr);
        // The join's output is the input as it came (five primitives); the
        // joint's the five primitives of the cook before.
        EXPECT_EQ(kept->numPrimitives(), 5u);
        // Through the node's cook: the failed cook hands on nothing.
        EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
        EXPECT_GE(n->getErrorManager().findError("SOP", 2), 0) << errors(n);
    }
}

// The first circle is kept only with Preserve First Input; a pair's second
// circle whenever any primitive follows it in the walk (a polygon after the
// last circle counts), else only with Preserve Last Input.
TEST_F(SOP_CurveOpsTest, JointPreservesEachInputCircleOnce)
{
    struct Case {
        const char *name;
        int preserve1, preserve2;
        // z of the kept input circles, in output order: circles only, and
        // with a polygon after the circles.
        std::vector<float> ends, endsBeforePolygon;
    } cases[] = {
        {"both on", 1, 1, {0, 3, 6}, {0, 3, 6}},
        {"first off", 0, 1, {3, 6}, {3, 6}},
        {"last off", 1, 0, {0, 3}, {0, 3, 6}},
        {"both off", 0, 0, {3}, {3, 6}},
    };
    for (int trailing = 0; trailing < 2; trailing++) {
        SCOPED_TRACE(trailing ? "a polygon after the circles" : "circles only");
        soptest::TestGeo *circles = geo(1);
        circles->onCook = [trailing](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            for (int i = 0; i < 3; i++) {
                GU_CircleParms p;
                p.detail = d;
                p.transform.identity();
                p.transform(3, 2) = float(3 * i);
                GU_PrimCircle::build(p, GEOPRIMCIRCLE);
            }
            if (trailing)
                GU_PrimPoly::build(d, 3, 0, 1);
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            SOP_Node *joint = make("joint");
            joint->setInput(0, circles);
            joint->setInt("divs", 1, 0, 0.0f);
            joint->setInt("preserve1", k.preserve1, 0, 0.0f);
            joint->setInt("preserve2", k.preserve2, 0, 0.0f);
            GU_Detail *d = joint->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(joint);
            // One in-between circle per pair, at z 1.5 and 4.5.
            std::vector<float> kept;
            unsigned between = 0;
            for (unsigned i = 0; i < d->numPrimitives(); i++) {
                float z = d->primitive(i)->getVertex(0).getPos().z();
                if (std::fabs(z - 1.5f) < 1e-5f || std::fabs(z - 4.5f) < 1e-5f)
                    between++;
                else
                    kept.push_back(z);
            }
            EXPECT_EQ(between, 2u);
            EXPECT_EQ(kept, trailing ? k.endsBeforePolygon : k.ends);
        }
    }
}

// The number of circles in the whole input decides: one circle is copied
// (with either Preserve toggle on) even when the group leaves it out; with
// several, the walk over the group pairs its circles, and a group holding
// one of them builds nothing.
TEST_F(SOP_CurveOpsTest, JointCountsTheCirclesOfTheWholeInput)
{
    struct Case {
        const char *name;
        int circles;        // at z 0, 3, 6, ...; then one polygon
        const char *group;
        int preserve;       // both toggles
        std::vector<float> z; // z of the first vertex of each output primitive
    } cases[] = {
        {"one circle outside the group", 1, "1", 1, {0}},
        {"one circle outside the group, nothing kept", 1, "1", 0, {}},
        {"one circle of three in the group", 3, "1", 1, {}},
        {"two circles of three in the group", 3, "1 2", 1, {3, 4.5f, 6}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        soptest::TestGeo *in = geo(1);
        const int count = k.circles;
        in->onCook = [count](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            for (int i = 0; i < count; i++) {
                GU_CircleParms p;
                p.detail = d;
                p.transform.identity();
                p.transform(3, 2) = float(3 * i);
                GU_PrimCircle::build(p, GEOPRIMCIRCLE);
            }
            GU_PrimPoly::build(d, 3, 0, 1);
        };
        SOP_Node *joint = make("joint");
        joint->setInput(0, in);
        joint->setInt("divs", 1, 0, 0.0f);
        joint->setInt("preserve1", k.preserve, 0, 0.0f);
        joint->setInt("preserve2", k.preserve, 0, 0.0f);
        joint->setString(UT_String(k.group), "group", 0, 0.0f);
        GU_Detail *d = joint->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(joint);
        std::vector<float> z;
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            EXPECT_EQ(d->primitive(i)->getTypeId(), unsigned(GEOPRIMCIRCLE));
            z.push_back(d->primitive(i)->getVertex(0).getPos().z());
        }
        EXPECT_EQ(z, k.z);
    }
}
