// The copy operator: its parameter layout, the running transform of the
// copies, template points and their variables, copy groups, template
// attribute transfers, normals through mirrors, normals of templates that
// have none, stamping (cooks of the first input, conflicts, a failing
// input), and projects loaded through the director cooked at two frames
// against a numpy/scipy transcription (tests/sop/copy_ref.py).
#include "sop/SOP_Copy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "geo/GB_Attribute.h"
#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopObjectMenu.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/sop/SopTestFixture.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;
using soptest::TestGeo;

// Adds a point attribute and writes one value per point (values[i] for
// point i, the last value for the rest).
template <typename T>
void writeAttrib(GU_Detail &d, const char *name, int type, int count,
                 const std::vector<std::vector<T>> &values)
{
    std::vector<T> def(size_t(count), T(0));
    const int off = d.addAttribute(name, int(sizeof(T)) * count, type,
                                   def.data(), GEO_POINT_DICT);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const std::vector<T> &v = values[std::min(size_t(i), values.size() - 1)];
        T *to = reinterpret_cast<T *>(d.point(i)->getData().data() + off);
        for (int k = 0; k < count; k++)
            to[k] = v[size_t(k)];
    }
}

const float *floatsAt(const GU_Detail &d, unsigned point, const char *name,
                      int count)
{
    const int off = d.findAttribute(name, 4 * count, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    return off < 0 ? nullptr : d.point(point)->getData().floatAt(off);
}

class SOP_CopyTest : public SopFixture {
protected:
    // A copy of a test source (points (i, 0, 0), one polygon), with a test
    // template of templatePoints points at (i, 7, 0) when that is above 0.
    SOP_Node *copyOf(int sourcePoints, int templatePoints = 0)
    {
        source = geo(sourcePoints);
        SOP_Node *c = make("copy");
        c->setInput(0, source);
        if (templatePoints > 0) {
            tmpl = geo(templatePoints, 7);
            c->setInput(1, tmpl);
        }
        return c;
    }
    GU_Detail *cook(SOP_Node *n)
    {
        GU_Detail *d = n->getCookedGeo(ctx);
        EXPECT_NE(d, nullptr) << errors(n);
        return d;
    }
    TestGeo *source = nullptr;
    TestGeo *tmpl = nullptr;
};

TEST_F(SOP_CopyTest, ParameterLayoutAndRegistration)
{
    std::vector<std::string> want = {
        "sourceGrp|0x3|1|-||*",
        "templateGrp|0x3|1|-||*",
        "stdswitcher|0x409|3|15,21,13||",
        "ncy|0x302|1|1|h0..s20|",
        "nml|0x101|1|1||",
        "cum|0x101|1|1||",
        "xOrd|0x1|1|0||srt,str,rst,rts,tsr,trs",
        "rOrd|0x1|1|0||xyz,xzy,yxz,yzx,zxy,zyx",
        "t|0x212|3|0,0,0||",
        "r|0x212|3|0,0,0||",
        "s|0x212|3|1,1,1||",
        "p|0x212|3|0,0,0||",
        "scale|0x202|1|1|s0..s10|",
        "vlength|0x101|1|1||",
        "newg|0x101|1|0||",
        "copyg|0x3|1|copyGroup$CY||",
        "lookAt|0x3|1|__no_object__||*",
        "upvector|0x612|3|0,1,0||",
        "stamp|0x101|1|0||"};
    for (int i = 1; i <= 10; i++) {
        const std::string n = std::to_string(i);
        want.push_back("param" + n + "|0x3|1|-||");
        want.push_back("val" + n + "|0x202|1|0||");
    }
    want.push_back("doattr|0x101|1|0||");
    for (const std::string p : {"setpt", "setprim", "setvtx", "mulpt", "mulprim", "mulvtx",
                                "addpt", "addprim", "addvtx", "subpt", "subprim", "subvtx"})
        want.push_back(p + "|0x3|1|" + (p == "setpt" ? "*" : "-") + "||");
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetCopyTemplates());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], want[i]);
    }
    const PRM_Template *t = SOPgetCopyTemplates();
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    EXPECT_EQ(t[1].getChoiceListPtr(), &SOPpointGroupMenu());
    EXPECT_EQ(t[52].getType(), 0u);
    EXPECT_STREQ(t[52].getToken(), "parm");

    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("copy");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 2);
    const char *names[] = {"CY",   "NCY",  "PT",   "NPT",   "ID",    "AGE",
                           "LIFE", "CEX",  "CEY",  "CEZ",   "XMIN",  "XMAX",
                           "YMIN", "YMAX", "ZMIN", "ZMAX",  "SIZEX", "SIZEY",
                           "SIZEZ", "BBX", "BBY",  "BBZ"};
    const CH_LocalVariable *v = SOPgetCopyVariables();
    for (int i = 0; i < 22; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(v[i].name, names[i]);
        EXPECT_EQ(v[i].id, i);
    }
    EXPECT_EQ(v[22].name, nullptr);
}

// The running transform without a template: the offset and scale of each
// copy read from the copies of the points (0,0,0) and (1,0,0).
TEST_F(SOP_CopyTest, RunningTransformOfTheCopies)
{
    struct Case {
        const char *name;
        int ncy, cum;
        const char *tx; // an expression, or null for the value below
        float t, s, uniform;
        std::vector<float> offsets, scales;
    } cases[] = {
        {"defaults ignore the transform", 1, 1, nullptr, 5, 3, 1, {0}, {1}},
        {"cumulative translate", 3, 1, nullptr, 1, 1, 1, {0, 1, 2}, {1, 1, 1}},
        {"cumulative scale", 3, 1, nullptr, 0, 2, 1, {0, 0, 0}, {1, 2, 4}},
        {"cumulative uniform scale", 3, 1, nullptr, 0, 1, 2, {0, 0, 0}, {1, 2, 4}},
        {"cumulative $CY", 4, 1, "$CY", 0, 1, 1, {0, 1, 3, 6}, {1, 1, 1, 1}},
        {"one step each", 3, 0, nullptr, 1, 1, 1, {1, 1, 1}, {1, 1, 1}},
        {"one step of $CY", 3, 0, "$CY", 0, 1, 1, {0, 1, 2}, {1, 1, 1}},
        {"zero scale", 2, 0, nullptr, 0, 0, 1, {0, 0}, {1e-5f, 1e-5f}},
        {"no copies", 0, 1, nullptr, 0, 1, 1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = copyOf(2);
        n->setFloat("ncy", float(c.ncy), 0, 0);
        n->setInt("cum", c.cum, 0, 0);
        if (c.tx)
            ASSERT_TRUE(sopgentest::setExpression(n, "t", 0, c.tx));
        else
            n->setFloat("t", c.t, 0, 0);
        n->setFloat("s", c.s, 0, 0);
        n->setFloat("scale", c.uniform, 0, 0);
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPoints(), 2 * c.offsets.size());
        EXPECT_EQ(d->numPrimitives(), c.offsets.size());
        for (size_t k = 0; k < c.offsets.size(); k++) {
            const float x0 = d->point(unsigned(2 * k))->getPos().x();
            const float x1 = d->point(unsigned(2 * k + 1))->getPos().x();
            EXPECT_FLOAT_EQ(x0, c.offsets[k]) << k;
            EXPECT_NEAR(x1 - x0, c.scales[k], 1e-6f) << k;
        }
    }
}

// The running transform is kept in single precision: each step sets the
// scale to Scale times Uniform Scale times the running scale, and adds the
// rotation without wrapping it. Expected scales are numpy float32 products
// (s = float32(1.1) * float32(1.3) * s); the 200 degree steps reach the
// matrix builder as 0, 200, 400 and 600 degrees, so each copy's point is
// the source point through the builder's matrix of that angle.
TEST_F(SOP_CopyTest, RunningTransformStaysInSinglePrecision)
{
    SOP_Node *n = copyOf(2);
    n->setFloat("ncy", 6, 0, 0);
    n->setFloat("s", 1.1f, 0, 0);
    n->setFloat("scale", 1.3f, 0, 0);
    GU_Detail *d = cook(n);
    ASSERT_NE(d, nullptr);
    const float scales[] = {0x1p+0f,         0x1.6e147ap+0f, 0x1.05bf48p+1f,
                            0x1.764c68p+1f, 0x1.0b9f96p+2f, 0x1.7eb390p+2f};
    ASSERT_EQ(d->numPoints(), 12u);
    for (unsigned k = 0; k < 6; k++)
        EXPECT_EQ(d->point(2 * k + 1)->getPos().x(), scales[k]) << "copy " << k;

    SOP_Node *r = copyOf(2);
    r->setFloat("ncy", 4, 0, 0);
    r->setFloat("r", 200, 2, 0);
    d = cook(r);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numPoints(), 8u);
    // The menus' defaults: Scale Rot Trans, Rx Ry Rz.
    const UT_TransformOrder order(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    for (unsigned k = 0; k < 4; k++) {
        SCOPED_TRACE(testing::Message() << "copy " << k);
        UT_Matrix4 m;
        m.identity();
        m.xform(order, 0, 0, 0, 0, 0, 200.0f * float(k), 1, 1, 1, 0, 0, 0, 0);
        const UT_Vector4 &p = d->point(2 * k + 1)->getPos();
        EXPECT_EQ(p.x(), m(0, 0) + m(3, 0));
        EXPECT_EQ(p.y(), m(0, 1) + m(3, 1));
    }
}

// Copies are made template point by template point; PT counts the points
// used, NPT every point of the template; a template group limits the
// points; an empty group or template gives an empty output.
TEST_F(SOP_CopyTest, TemplatePointsComeFirstAndSetTheVariables)
{
    struct Case {
        const char *name;
        const char *group;
        int templatePoints;
        std::vector<int> used; // template points, in order
    } cases[] = {
        {"all points", "", 4, {0, 1, 2, 3}},
        {"a group", "1 3", 4, {1, 3}},
        {"an empty template", "", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = copyOf(1, 1);
        tmpl->points = c.templatePoints;
        n->setFloat("ncy", 2, 0, 0);
        n->setInt("nml", 0, 0, 0);
        n->setInt("cum", 0, 0, 0);
        n->setString(UT_String(c.group), "templateGrp", 0, 0);
        ASSERT_TRUE(sopgentest::setExpression(n, "t", 0, "$PT * 100 + $CY * 10 + $NPT"));
        ASSERT_TRUE(sopgentest::setExpression(n, "t", 2, "$NCY"));
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPoints(), 2 * c.used.size());
        for (size_t k = 0; k < c.used.size(); k++)
            for (int cy = 0; cy < 2; cy++) {
                const UT_Vector4 &p = d->point(unsigned(2 * k + size_t(cy)))->getPos();
                EXPECT_FLOAT_EQ(p.x(), float(c.used[k] + 100 * int(k) + 10 * cy +
                                             c.templatePoints));
                EXPECT_FLOAT_EQ(p.y(), 7.0f);
                EXPECT_FLOAT_EQ(p.z(), 2.0f);
            }
    }
    SOP_Node *n = copyOf(1, 3);
    n->setString(UT_String("nosuch"), "templateGrp", 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(n).find("Invalid group (nosuch)."), std::string::npos) << errors(n);
}

// The template variables: ID and LIFE from the point's attributes, the box
// of the template, and BBX..BBZ on a flat template (no extent in z).
TEST_F(SOP_CopyTest, PointAndBoxVariables)
{
    SOP_Node *n = copyOf(1, 3);
    tmpl->onCook = [](TestGeo &g) {
        GU_Detail &d = *g.getOutputDetail();
        writeAttrib<int>(d, "id", GB_ATTRIB_INT, 1, {{40}, {41}, {42}});
        writeAttrib<float>(d, "life", GB_ATTRIB_FLOAT, 2, {{1, 4}, {5, 2}, {3, 0}});
    };
    n->setInt("nml", 0, 0, 0);
    n->setInt("cum", 0, 0, 0);
    struct Case {
        const char *expr;
        std::vector<float> want; // per template point
    } cases[] = {
        {"$ID", {40, 41, 42}},
        {"$AGE", {1, 5, 3}},
        {"$LIFE", {0.25f, 1, 0}},
        {"$BBX", {0, 0.5f, 1}},
        {"$BBY", {0, 0, 0}},
        {"$BBZ", {0, 0, 0}},
        {"$SIZEX + $CEX * 10 + $XMAX * 100", {2 + 10 + 200, 2 + 10 + 200, 2 + 10 + 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        ASSERT_TRUE(sopgentest::setExpression(n, "t", 2, c.expr));
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPoints(), 3u);
        for (unsigned i = 0; i < 3; i++)
            EXPECT_NEAR(d->point(i)->getPos().z(), c.want[i], 1e-6f) << i;
    }
}

// "copyGroup$CY" makes one group per copy number across the template
// points; a constant name is emptied by every copy at the first point.
TEST_F(SOP_CopyTest, OutputGroups)
{
    SOP_Node *n = copyOf(3, 3);
    n->setFloat("ncy", 2, 0, 0);
    n->setInt("nml", 0, 0, 0);
    n->setInt("newg", 1, 0, 0);
    GU_Detail *d = cook(n);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numPrimitives(), 6u);
    for (int cy = 0; cy < 2; cy++) {
        SCOPED_TRACE(cy);
        GB_PrimitiveGroup *g =
            d->primitiveGroups().find(("copyGroup" + std::to_string(cy)).c_str());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->entries(), 3);
        for (unsigned k = 0; k < 3; k++)
            EXPECT_TRUE(g->contains(d->primitive(2 * k + unsigned(cy))));
    }
    n->setString(UT_String("same"), "copyg", 0, 0);
    d = cook(n);
    ASSERT_NE(d, nullptr);
    GB_PrimitiveGroup *g = d->primitiveGroups().find("same");
    ASSERT_NE(g, nullptr);
    // The last copy of the first point and every copy of the others.
    EXPECT_EQ(g->entries(), 5);
    EXPECT_FALSE(g->contains(d->primitive(0)));
}

// Copy Groups is read at time 0: at frame 3 the copies' group keeps the
// name made from $F at frame 1.
TEST_F(SOP_CopyTest, CopyGroupsIsReadAtTimeZero)
{
    SOP_Node *n = copyOf(3);
    n->setFloat("ncy", 2, 0, 0);
    n->setInt("newg", 1, 0, 0);
    n->setString(UT_String("g$F"), "copyg", 0, 0);
    OP_Context frame3(2.0f / OPgetRootManager()->getFramesPerSecond());
    GU_Detail *d = n->getCookedGeo(frame3);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_NE(d->primitiveGroups().find("g1"), nullptr);
    EXPECT_EQ(d->primitiveGroups().find("g3"), nullptr);
}

// Template attributes onto the copies' points, by set, add, subtract and
// multiply, in the cook's order (subtract, add, multiply, then set).
TEST_F(SOP_CopyTest, TemplateAttributeTransfers)
{
    struct Case {
        const char *name;
        const char *set, *mul, *add, *sub;
        std::vector<float> cd; // the copied point's "Cd"
        int id;
    } cases[] = {
        // source Cd (0.5, 0.5, 0.5), template Cd (0.1, 0.2, 0.3), id 7/9
        {"set everything, add Cd: set wins", "*", "", "Cd", "", {0.1f, 0.2f, 0.3f}, 9},
        {"add", "", "", "Cd", "", {0.6f, 0.7f, 0.8f}, 7},
        {"subtract", "", "", "", "Cd", {0.4f, 0.3f, 0.2f}, 7},
        {"multiply, integers copied", "", "Cd id", "", "", {0.05f, 0.1f, 0.15f}, 9},
        {"all but Cd", "* ^Cd", "", "", "", {0.5f, 0.5f, 0.5f}, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = copyOf(2, 1);
        source->onCook = [](TestGeo &g) {
            GU_Detail &d = *g.getOutputDetail();
            writeAttrib<float>(d, "Cd", GB_ATTRIB_FLOAT, 3, {{0.5f, 0.5f, 0.5f}});
            writeAttrib<int>(d, "id", GB_ATTRIB_INT, 1, {{7}});
        };
        tmpl->onCook = [](TestGeo &g) {
            GU_Detail &d = *g.getOutputDetail();
            writeAttrib<float>(d, "Cd", GB_ATTRIB_FLOAT, 3, {{0.1f, 0.2f, 0.3f}});
            writeAttrib<int>(d, "id", GB_ATTRIB_INT, 1, {{9}});
        };
        n->setInt("nml", 0, 0, 0);
        n->setInt("doattr", 1, 0, 0);
        n->setString(UT_String(c.set), "setpt", 0, 0);
        n->setString(UT_String(c.mul), "mulpt", 0, 0);
        n->setString(UT_String(c.add), "addpt", 0, 0);
        n->setString(UT_String(c.sub), "subpt", 0, 0);
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPoints(), 2u);
        for (unsigned i = 0; i < 2; i++) {
            const float *cd = floatsAt(*d, i, "Cd", 3);
            ASSERT_NE(cd, nullptr);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(cd[k], c.cd[size_t(k)], 1e-6f) << i << " " << k;
            const int off = d->findAttribute("id", 4, GB_ATTRIB_INT, GEO_POINT_DICT);
            ASSERT_GE(off, 0);
            EXPECT_EQ(*d->point(i)->getData().intAt(off), c.id);
        }
    }
}

// An attribute pattern's wildcard compares up to its length times a
// name's: 4002 characters against 20 template attributes named with 8000
// compared 16 million characters an attribute, uncharged before. The
// matches are charged to the frame's budget now, and the cook stops with
// its message instead of copying.
TEST_F(SOP_CopyTest, LongAttributePatternsStopAtTheFrameBudget)
{
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t savedEvaluations = frame.getEvaluationLimit();
    const double savedSeconds = frame.getSecondsLimit();
    frame.setLimits(1000000, 0.0);
    frame.start(0.0);
    SOP_Node *n = copyOf(2, 1);
    tmpl->onCook = [](TestGeo &g) {
        GU_Detail &d = *g.getOutputDetail();
        for (int i = 0; i < 20; i++)
            writeAttrib<float>(d, (std::string(8000, 'a') + std::to_string(i)).c_str(),
                               GB_ATTRIB_FLOAT, 1, {{0.5f}});
    };
    n->setInt("doattr", 1, 0, 0);
    const std::string wild = "*" + std::string(4000, 'a') + "b";
    n->setString(UT_String(wild.c_str()), "setpt", 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(n).find("budget of 1000000 evaluations"), std::string::npos) << errors(n);
    EXPECT_LE(frame.getEvaluations(), 2000000 + 1000);
    frame.setLimits(savedEvaluations, savedSeconds);
    frame.start(0.0);
}

// Each of the twelve patterns is read by its own name and sends the
// template's "Cd" to its own element class, with its own operation: set,
// multiply, add or subtract on the default (1, 1, 1) and the template's
// 0.25 (values by hand).
TEST_F(SOP_CopyTest, EachPatternReachesItsElementClass)
{
    struct Case {
        const char *parm;
        int dict;
        float cd; // x of the copied element's "Cd"
    } cases[] = {
        {"setpt", GEO_POINT_DICT, 0.25f},     {"setprim", GEO_PRIMITIVE_DICT, 0.25f},
        {"setvtx", GEO_VERTEX_DICT, 0.25f},   {"mulpt", GEO_POINT_DICT, 0.25f},
        {"mulprim", GEO_PRIMITIVE_DICT, 0.25f}, {"mulvtx", GEO_VERTEX_DICT, 0.25f},
        {"addpt", GEO_POINT_DICT, 1.25f},     {"addprim", GEO_PRIMITIVE_DICT, 1.25f},
        {"addvtx", GEO_VERTEX_DICT, 1.25f},   {"subpt", GEO_POINT_DICT, 0.75f},
        {"subprim", GEO_PRIMITIVE_DICT, 0.75f}, {"subvtx", GEO_VERTEX_DICT, 0.75f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parm);
        SOP_Node *n = copyOf(2, 1);
        tmpl->onCook = [](TestGeo &g) {
            GU_Detail &d = *g.getOutputDetail();
            const float one[3] = {1, 1, 1};
            const int o = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, one, GEO_POINT_DICT);
            float *cd = d.point(0)->getData().floatAt(o);
            cd[0] = 0.25f;
        };
        n->setInt("nml", 0, 0, 0);
        n->setInt("doattr", 1, 0, 0);
        n->setString(UT_String(""), "setpt", 0, 0);
        n->setString(UT_String("Cd"), c.parm, 0, 0);
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        ASSERT_GE(d->numPrimitives(), 1u);
        for (int dict : {GEO_POINT_DICT, GEO_PRIMITIVE_DICT, GEO_VERTEX_DICT})
            EXPECT_EQ(d->findAttribute("Cd", 12, GB_ATTRIB_FLOAT, dict) >= 0, dict == c.dict)
                << dict;
        const int o = d->findAttribute("Cd", 12, GB_ATTRIB_FLOAT, c.dict);
        ASSERT_GE(o, 0);
        const GEO_Primitive *prim = d->primitive(0);
        const float *v = c.dict == GEO_POINT_DICT ? d->point(0)->getData().floatAt(o)
                         : c.dict == GEO_PRIMITIVE_DICT
                             ? prim->getData().floatAt(o)
                             : prim->getVertex(0).getData().floatAt(o);
        EXPECT_FLOAT_EQ(v[0], c.cd);
    }
}

// An attribute the source lacks starts each copy from its default, however
// often the output (whose elements are reused) cooks.
TEST_F(SOP_CopyTest, AddedAttributeStartsFromItsDefaultOnEveryCook)
{
    SOP_Node *n = copyOf(2, 2);
    tmpl->onCook = [](TestGeo &g) {
        writeAttrib<float>(*g.getOutputDetail(), "w", GB_ATTRIB_FLOAT, 1, {{2}, {3}});
    };
    n->setFloat("ncy", 2, 0, 0);
    n->setInt("nml", 0, 0, 0);
    n->setInt("doattr", 1, 0, 0);
    n->setString(UT_String(""), "setpt", 0, 0);
    n->setString(UT_String("w"), "addpt", 0, 0);
    for (int cookNumber = 0; cookNumber < 3; cookNumber++) {
        SCOPED_TRACE(cookNumber);
        source->touch();
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numPoints(), 8u);
        for (unsigned i = 0; i < 8; i++)
            EXPECT_EQ(floatsAt(*d, i, "w", 1)[0], i < 4 ? 2.0f : 3.0f) << i;
    }
}

// A template string attribute onto the copies: every copy's points name
// their template point's own string, by a source group (merged copies) and
// by the whole source, over cooks that reuse the output. Before, the
// strings were bound once and the merge or phased copy then dropped the
// ones no point used yet, so later copies named other strings or indices
// past the table.
TEST_F(SOP_CopyTest, TemplateStringsOnEveryCopy)
{
    static const char *const strings[3] = {"short", "second", "third"};
    static const int values[3] = {2, 0, 1}; // template point i names strings[values[i]]
    for (const char *group : {"", "0"}) {
        SCOPED_TRACE(*group ? "source group" : "whole source");
        SOP_Node *n = copyOf(3, 3);
        tmpl->onCook = [](TestGeo &g) {
            GU_Detail &d = *g.getOutputDetail();
            const int none = -1;
            const int off = d.addAttribute("name", 4, GB_ATTRIB_INDEX, &none, GEO_POINT_DICT);
            GB_Attribute *a = d.pointAttribs().find("name", 4, GB_ATTRIB_INDEX);
            for (const char *text : strings)
                a->addIndexString(text);
            for (unsigned i = 0; i < 3; i++)
                *d.point(i)->getData().intAt(off) = values[i];
        };
        n->setFloat("ncy", 2, 0, 0);
        n->setInt("nml", 0, 0, 0);
        n->setInt("doattr", 1, 0, 0);
        n->setString(UT_String("name"), "setpt", 0, 0);
        n->setString(UT_String(group), "sourceGrp", 0, 0);
        for (int cookNumber = 0; cookNumber < 2; cookNumber++) {
            SCOPED_TRACE(cookNumber);
            source->touch();
            GU_Detail *d = cook(n);
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->numPoints(), 18u);
            const GB_Attribute *a = d->pointAttribs().find("name", 4, GB_ATTRIB_INDEX);
            const int off = d->findAttribute("name", 4, GB_ATTRIB_INDEX, GEO_POINT_DICT);
            ASSERT_NE(a, nullptr);
            // Two copies of three points per template point, in its order.
            for (unsigned i = 0; i < 18; i++) {
                SCOPED_TRACE(i);
                const int v = *d->point(i)->getData().intAt(off);
                ASSERT_GE(v, 0);
                ASSERT_LT(v, a->getIndexSize());
                EXPECT_STREQ(a->getIndexString(v), strings[values[i / 6]]);
            }
        }
    }
}

// Normals through the copy's matrix: a mirror negates the inverse
// transpose, so that normals keep their side of the copy's faces (whose
// points' order the mirror turns round); a uniform scale keeps their
// length.
TEST_F(SOP_CopyTest, NormalsThroughMirrorsAndScales)
{
    struct Case {
        const char *name;
        float s[3];
        int vlength;
        float n[3]; // the copied normal of the source normal (1, 0, 0)
    } cases[] = {
        {"mirror in x", {-1, 1, 1}, 1, {1, 0, 0}},
        {"mirror in y", {1, -1, 1}, 1, {-1, 0, 0}},
        {"uniform scale keeps the length", {2, 2, 2}, 1, {1, 0, 0}},
        {"uniform scale, lengths free", {2, 2, 2}, 0, {0.5f, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = copyOf(2);
        source->onCook = [](TestGeo &g) {
            GU_Detail &d = *g.getOutputDetail();
            const int off = d.addNormalAttribute(GEO_POINT_DICT);
            for (unsigned i = 0; i < d.numPoints(); i++) {
                float *v = d.point(i)->getData().floatAt(off);
                v[0] = 1;
                v[1] = v[2] = 0;
            }
        };
        n->setInt("cum", 0, 0, 0);
        n->setInt("vlength", c.vlength, 0, 0);
        for (int k = 0; k < 3; k++)
            n->setFloat("s", c.s[k], k, 0);
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        const int off = d->findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        const float *v = d->point(1)->getData().floatAt(off);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], c.n[k], 1e-6f) << k;
        EXPECT_FLOAT_EQ(d->point(1)->getPos().x(), c.s[0]);
    }
}

// A template without normals: the copies are turned to normals computed
// for the cook, and neither the template (another node's geometry) nor the
// output keeps an "N".
TEST_F(SOP_CopyTest, ComputedTemplateNormalsStayPrivate)
{
    SOP_Node *n = copyOf(2, 3);
    // The template's triangle (0,7,0), (1,7,0), (2,8,0) lies in z = 0 and
    // has the normal (0, 0, -1) by its points' order.
    tmpl->onCook = [](TestGeo &g) {
        g.getOutputDetail()->point(2)->setPos(UT_Vector4(2, 8, 0, 1));
    };
    GU_Detail *d = cook(n);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->findNormalAttribute(GEO_POINT_DICT), 0);
    GU_Detail *t = tmpl->getCookedGeo(ctx);
    ASSERT_NE(t, nullptr);
    EXPECT_LT(t->findNormalAttribute(GEO_POINT_DICT), 0);
    ASSERT_EQ(d->numPoints(), 6u);
    // Each copy sits at its template point; the source's +Z turned to -Z
    // keeps the point (1, 0, 0) in the plane, one away.
    const float at[3][2] = {{0, 7}, {1, 7}, {2, 8}};
    for (unsigned k = 0; k < 3; k++) {
        const UT_Vector4 &a = d->point(2 * k)->getPos();
        const UT_Vector4 &b = d->point(2 * k + 1)->getPos();
        EXPECT_NEAR(a.x(), at[k][0], 1e-6f);
        EXPECT_NEAR(a.y(), at[k][1], 1e-6f);
        const float dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
        EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 1.0f, 1e-5f);
        EXPECT_NEAR(dz, 0.0f, 1e-6f);
    }
    // The source's own +Z axis now points along -Z.
    source->onCook = [](TestGeo &g) {
        g.getOutputDetail()->point(1)->setPos(UT_Vector4(0, 0, 1, 1));
    };
    source->touch();
    d = cook(n);
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->point(1)->getPos().z(), -1.0f, 1e-5f);
    // The same template with normals of its own is used as it is.
    tmpl->onCook = [](TestGeo &g) {
        GU_Detail &gd = *g.getOutputDetail();
        const int off = gd.addNormalAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; i < gd.numPoints(); i++) {
            float *v = gd.point(i)->getData().floatAt(off);
            v[0] = v[1] = 0;
            v[2] = 1;
        }
    };
    tmpl->touch();
    d = cook(n);
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->point(1)->getPos().z(), 1.0f, 1e-6f);
}

// A source group copies only its primitives; one naming nothing is SOP
// error 2 and no copy is made.
TEST_F(SOP_CopyTest, SourceGroup)
{
    SOP_Node *n = copyOf(3);
    n->setFloat("ncy", 2, 0, 0);
    n->setString(UT_String("0"), "sourceGrp", 0, 0);
    GU_Detail *d = cook(n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPrimitives(), 2u);
    EXPECT_EQ(d->numPoints(), 6u);
    n->setString(UT_String("nosuch"), "sourceGrp", 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(n).find("Invalid group (nosuch)."), std::string::npos) << errors(n);
}

// Normals the source computed for its drawing are its own: its copies are
// turned and moved, and keep no "internalN" of the untransformed source.
TEST_F(SOP_CopyTest, DrawingNormalsOfTheSourceAreNotCopied)
{
    SOP_Node *n = copyOf(3, 2);
    n->setInt("nml", 0, 0, 0);
    source->onCook = [](TestGeo &g) {
        GU_Detail &gd = *g.getOutputDetail();
        const float zero[3] = {0, 0, 0};
        const int off = gd.addAttribute("internalN", 12, GB_ATTRIB_INTERNAL, zero,
                                        GEO_POINT_DICT);
        for (unsigned i = 0; i < gd.numPoints(); i++)
            gd.point(i)->getData().floatAt(off)[2] = 1;
    };
    for (int copies : {1, 3}) {
        SCOPED_TRACE(copies);
        n->setFloat("ncy", float(copies), 0, 0);
        GU_Detail *d = cook(n);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->numPoints(), 6u * unsigned(copies));
        EXPECT_LT(d->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), 0);
    }
}

// Copies times template points past the element limit are refused before
// anything is made, in 64 bits.
TEST_F(SOP_CopyTest, CopiesPastTheLimitAreRefused)
{
    SOP_Node *n = copyOf(50, 3000);
    n->setInt("nml", 0, 0, 0);
    n->setFloat("ncy", 1e6f, 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(n).find("1000000 copies at 3000 template points"), std::string::npos)
        << errors(n);
}

// Stamping cooks the first input again for every copy whose values
// changed; a failing input stops the run and leaves every lock count as it
// was.
TEST_F(SOP_CopyTest, StampingCooksTheInputAndKeepsLocksBalanced)
{
    SOP_Node *n = copyOf(2);
    n->setFloat("ncy", 4, 0, 0);
    n->setInt("stamp", 1, 0, 0);
    n->setString(UT_String("cpv"), "param1", 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(n, "val1", 0, "$CY"));
    ASSERT_NE(cook(n), nullptr);
    auto *copy = static_cast<SOP_Copy *>(n);
    // cpv set to 0 before the first copy, then 1, 2 and 3.
    EXPECT_EQ(copy->getStampCooks(), 4);
    EXPECT_EQ(source->getLockCount(), 0);

    int failAfter = 2;
    source->onCook = [&failAfter](TestGeo &g) {
        if (--failAfter < 0)
            UTaddError("SOP", 4, "test failure");
        (void)g;
    };
    source->touch();
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(source->getLockCount(), 0);
}

// A project written with our archive writer and loaded through the
// director: a box copied onto the points of a line with an animated
// rotation, cooked at two frames against copy_ref.py (then with one step
// a copy, in two transform orders one cook after the other); a look-at object;
// stamping a line's end point by the copy number.
class SOP_CopyProjectTest : public soppacktest::ProjectFixture {
protected:
    using Rows = std::vector<std::vector<double>>;
    static Rows reference(const std::string &input)
    {
        soppacktest::RefRows rows;
        kvtest::ScratchDir scratch;
        Rows out;
        if (!kvtest::writeFile(scratch.file("in.txt"), input))
            return out;
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/copy_ref.py' '" + scratch.file("in.txt") +
                               "' '" + scratch.file("out.txt") + "'") != 0)
            return out;
        std::string text;
        kvtest::readFile(scratch.file("out.txt"), text);
        std::istringstream lines(text);
        std::string id;
        double x, y, z;
        while (lines >> id >> x >> y >> z)
            out.push_back({x, y, z});
        return out;
    }
    static std::string points(const char *tag, const GU_Detail &d)
    {
        std::ostringstream s;
        s.precision(9);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            s << tag << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        return s.str();
    }
    static void expectPoints(const GU_Detail &d, const Rows &want)
    {
        ASSERT_EQ(size_t(d.numPoints()), want.size());
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            EXPECT_NEAR(p.x(), want[i][0], 2e-5) << i;
            EXPECT_NEAR(p.y(), want[i][1], 2e-5) << i;
            EXPECT_NEAR(p.z(), want[i][2], 2e-5) << i;
        }
    }
};

TEST_F(SOP_CopyProjectTest, BoxOntoLinePointsAtTwoFrames)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/box1.init", "type = box\n"},
        {"obj/geo1/box1.parm", "{\n    size\t( 0.5 0.25 1 )\n    t\t( 0.1 0 0 )\n}\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm",
         "{\n    pa\t( 0 0 0 )\n    pb\t( 3 0 1 )\n    points\t( 4 )\n}\n"},
        {"obj/geo1/copy1.init", "type = copy\n"},
        {"obj/geo1/copy1.parm",
         "{\n    ncy\t( 3 )\n    nml\t( 0 )\n    xOrd\t( 2 )\n    rOrd\t( 2 )\n"
         "    t\t( 0.5 0 0.25 )\n    r\t( 10 0 30 )\n    s\t( 1 1.5 1 )\n"
         "    p\t( 0.2 0.1 0 )\n    scale\t( 0.9 )\n}\n"},
        {"obj/geo1/copy1.chn",
         "{\n    channel ry\n    {\n      segment { length = 1 "
         "value = 0 90 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/copy1.def",
         "inputs\n{\n0\tbox1\n1\tline1\n}\nflags = display on\nend\n"},
    });
    SOP_Node *copy = sop("/obj/geo1/copy1");
    ASSERT_NE(copy, nullptr) << loadErrors.str();
    EXPECT_EQ(loadErrors.str().find("invalid"), std::string::npos) << loadErrors.str();
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    GU_Detail *line = cook("/obj/geo1/line1", 0);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->numPoints(), 4u);
    const std::string inputs = points("src", *box) + points("tpl", *line);
    const unsigned boxPrims = box->numPrimitives();
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        std::ostringstream rec;
        // xOrd 2 is "rst", rOrd 2 "yxz".
        rec << "case f 3 1 2 2 0.5 0 0.25 10 " << 90.0f * t
            << " 30 1 1.5 1 0.2 0.1 0 0.9\n" << inputs;
        const Rows want = reference(rec.str());
        ASSERT_FALSE(want.empty());
        GU_Detail *d = cook("/obj/geo1/copy1", t);
        ASSERT_NE(d, nullptr) << errorsOf(copy);
        EXPECT_EQ(d->numPrimitives(), 12 * boxPrims);
        expectPoints(*d, want);
    }
    // One step a copy, in the first orders and then in others, at the last
    // frame: every copy has the same values, and the copies of the second
    // cook follow the new orders, not the matrix of the cook before.
    copy->setInt("cum", 0, 0, 0);
    const char *const steps[][2] = {{"2", "2"}, {"5", "4"}}; // "rst" "yxz", "trs" "zxy"
    for (const auto &order : steps) {
        SCOPED_TRACE(order[0]);
        copy->setInt("xOrd", std::atoi(order[0]), 0, 0);
        copy->setInt("rOrd", std::atoi(order[1]), 0, 0);
        const Rows want = reference(std::string("case o 3 0 ") + order[0] + " " + order[1] +
                                    " 0.5 0 0.25 10 45 30 1 1.5 1 0.2 0.1 0 0.9\n" + inputs);
        ASSERT_FALSE(want.empty());
        GU_Detail *d = cook("/obj/geo1/copy1", 0.5f);
        ASSERT_NE(d, nullptr) << errorsOf(copy);
        expectPoints(*d, want);
    }
}

TEST_F(SOP_CopyProjectTest, LookAtTurnsMinusZToTheObject)
{
    load({
        {"obj/target.init", "type = geo\n"},
        {"obj/target.parm", "{\n    t\t( 5 1 -2 )\n}\n"},
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm", "{\n    pa\t( 0 0 0 )\n    pb\t( 0 0 -1 )\n}\n"},
        {"obj/geo1/tpl.init", "type = line\n"},
        {"obj/geo1/tpl.parm", "{\n    pa\t( 1 0 0 )\n    pb\t( -1 2 0 )\n}\n"},
        {"obj/geo1/copy1.init", "type = copy\n"},
        {"obj/geo1/copy1.parm",
         "{\n    ncy\t( 2 )\n    nml\t( 0 )\n    t\t( 0 0.5 0 )\n"
         "    lookAt\t( target )\n}\n"},
        {"obj/geo1/copy1.def",
         "inputs\n{\n0\tline1\n1\ttpl\n}\nflags = display on\nend\n"},
    });
    SOP_Node *copy = sop("/obj/geo1/copy1");
    ASSERT_NE(copy, nullptr) << loadErrors.str();
    GU_Detail *d = cook("/obj/geo1/copy1", 0);
    ASSERT_NE(d, nullptr) << errorsOf(copy);
    ASSERT_EQ(d->numPoints(), 8u);
    const Rows want = reference("case f 2 1 0 0 0 0.5 0 0 0 0 1 1 1 0 0 0 1\n"
                                "src 0 0 0\nsrc 0 0 -1\ntpl 1 0 0\ntpl -1 2 0\n"
                                "look 5 1 -2 0 1 0\n");
    expectPoints(*d, want);
    soppacktest::expectObjectMenu(SOPgetCopyTemplates()[16], nullptr);
    // Each copy's -Z end points straight at the object's origin.
    for (unsigned k = 0; k < 4; k++) {
        const UT_Vector4 &a = d->point(2 * k)->getPos();
        const UT_Vector4 &b = d->point(2 * k + 1)->getPos();
        UT_Vector3 dir(b.x() - a.x(), b.y() - a.y(), b.z() - a.z());
        UT_Vector3 to(5 - a.x(), 1 - a.y(), -2 - a.z());
        to.normalize();
        EXPECT_NEAR(dir.x(), to.x(), 1e-5f) << k;
        EXPECT_NEAR(dir.y(), to.y(), 1e-5f) << k;
        EXPECT_NEAR(dir.z(), to.z(), 1e-5f) << k;
    }
}

// Stamping: the line's end x reads the stamp variable, each copy shows its
// own line; a constant value cooks the line once; a copy stamping the name
// that the copy above it owns warns once.
TEST_F(SOP_CopyProjectTest, StampingByTheCopyNumber)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm", "{\n    pb\t( 0 1 0 )\n}\n"},
        {"obj/geo1/line1.chn",
         "{\n    channel pbx\n    {\n      segment { length = 0 "
         "expr = \"param(\\\"s\\\", 0)\" }\n    }\n}\n"},
        {"obj/geo1/copy1.init", "type = copy\n"},
        {"obj/geo1/copy1.parm",
         "{\n    ncy\t( 4 )\n    stamp\t( 1 )\n    param1\t( s )\n}\n"},
        {"obj/geo1/copy1.chn",
         "{\n    channel val1\n    {\n      segment { length = 0 "
         "expr = \"$CY * 2\" }\n    }\n}\n"},
        {"obj/geo1/copy1.def", "inputs\n{\n0\tline1\n}\nend\n"},
        {"obj/geo1/copy2.init", "type = copy\n"},
        {"obj/geo1/copy2.parm",
         "{\n    ncy\t( 2 )\n    stamp\t( 1 )\n    param1\t( s )\n    val1\t( 7 )\n}\n"},
        {"obj/geo1/copy2.def",
         "inputs\n{\n0\tcopy1\n}\nflags = display on\nend\n"},
    });
    auto *copy1 = dynamic_cast<SOP_Copy *>(sop("/obj/geo1/copy1"));
    auto *copy2 = dynamic_cast<SOP_Copy *>(sop("/obj/geo1/copy2"));
    SOP_Node *line = sop("/obj/geo1/line1");
    ASSERT_NE(copy1, nullptr) << loadErrors.str();
    EXPECT_EQ(loadErrors.str().find("invalid"), std::string::npos) << loadErrors.str();
    ASSERT_NE(copy2, nullptr);
    ASSERT_NE(line, nullptr);

    const int before = line->getCookCount();
    GU_Detail *d = cook("/obj/geo1/copy1", 0);
    ASSERT_NE(d, nullptr) << errorsOf(copy1);
    ASSERT_EQ(d->numPoints(), 8u);
    for (unsigned c = 0; c < 4; c++) {
        EXPECT_FLOAT_EQ(d->point(2 * c)->getPos().x(), 0.0f);
        EXPECT_FLOAT_EQ(d->point(2 * c + 1)->getPos().x(), 2.0f * float(c)) << c;
    }
    // Once for the cook's inputs (its read of "s" gives 0), then for each
    // new value: 2, 4 and 6.
    EXPECT_EQ(line->getCookCount() - before, 4);
    EXPECT_EQ(copy1->getStampCooks(), 3);
    EXPECT_EQ(errorsOf(copy1).find("stamp conflict"), std::string::npos);

    // copy2 owns "s" while copy1 cooks inside its stamping: copy1 warns
    // once, and its copies still follow its own values.
    d = cook("/obj/geo1/copy2", 0);
    ASSERT_NE(d, nullptr) << errorsOf(copy2);
    EXPECT_EQ(d->numPoints(), 16u);
    const std::string e = errorsOf(copy1);
    const size_t at = e.find("Potential stamp conflict: /obj/geo1/copy2 s.");
    EXPECT_NE(at, std::string::npos) << e;
    EXPECT_EQ(e.find("Potential stamp conflict", at + 1), std::string::npos) << e;

    // A constant value: the line cooks once for the run.
    copy1->setFloat("ncy", 3, 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(copy1, "val1", 0, "3"));
    const int constBefore = line->getCookCount();
    d = cook("/obj/geo1/copy1", 0);
    ASSERT_NE(d, nullptr) << errorsOf(copy1);
    EXPECT_LE(line->getCookCount() - constBefore, 1);
    for (unsigned c = 0; c < 3; c++)
        EXPECT_FLOAT_EQ(d->point(2 * c + 1)->getPos().x(), 3.0f) << c;
}

} // namespace
