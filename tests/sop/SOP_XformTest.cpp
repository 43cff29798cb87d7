// The transform operator: its parameter layout, every transform and
// rotation order against scipy's rotations (row vectors), the uniform
// scale, the look-at turn with its rounded up vector, the input's box in
// the local variables, point groups, a keyed translation in a project
// loaded through the director, and the split of a turning outline kept.
#include "sop/SOP_Xform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_Primitive.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/cache/GU_DisplayCache.h"
#include "prm/PRM_Template.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopNetProject.h"
#include "tests/sop/SopObjectMenu.h"
#include "tests/sop/SopTestFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorSeverity.h"

namespace {

using sopnettest::NetFixture;
using sopnettest::RefRows;

class SOP_XformTest : public NetFixture {
public:
    // A 2 x 4 x 6 box centred at (3, 1, -2) transformed by xform1, shown;
    // a null object "target" at (3, 4, 0) for the look-at.
    void loadBox(const std::string &xformParms, const std::string &channels = "")
    {
        sopnettest::Members m = {{"obj/geo1.init", "type = geo\n"},
                                 {"obj/target.init", "type = null\n"},
                                 {"obj/target.parm", "{\n    t\t( 3 4 0 )\n}\n"}};
        sopnettest::append(m, sopnettest::node("geo1", "box1", "box",
                                               "    size\t( 2 4 6 )\n    t\t( 3 1 -2 )\n"));
        sopnettest::append(m, sopnettest::node("geo1", "xform1", "xform", xformParms,
                                               "0\tbox1\n", true));
        if (!channels.empty())
            m.push_back({"obj/geo1/xform1.chn", channels});
        load(m);
        ASSERT_NE(sop("/obj/geo1/xform1"), nullptr) << loadErrors.str();
    }
    static std::string record(const char *kind, const std::string &id, int xord, int rord,
                              const float v[12])
    {
        std::ostringstream s;
        s.precision(9);
        s << kind << " " << id << " " << xord << " " << rord;
        for (int i = 0; i < 12; i++)
            s << " " << v[i];
        return s.str();
    }
    void setVector(SOP_Node *n, const char *parm, const float *v)
    {
        for (int k = 0; k < 3; k++)
            n->setFloat(parm, v[k], k, 0.0f);
    }
};

TEST_F(SOP_XformTest, ParameterLayout)
{
    const std::vector<std::string> expected = {
        "group|0x3|1|-||*",
        "xOrd|0x1|1|0||srt,str,rst,rts,tsr,trs",
        "rOrd|0x1|1|0||xyz,xzy,yxz,yzx,zxy,zyx",
        "t|0x212|3|0,0,0||",
        "r|0x212|3|0,0,0||",
        "s|0x212|3|1,1,1||",
        "p|0x212|3|0,0,0||",
        "scale|0x202|1|1|s0..s10|",
        "vlength|0x101|1|1||",
        "lookAt|0x3|1|-||*",
        "upvector|0x212|3|0,0,1||",
    };
    const PRM_Template *t = SOPgetXformTemplates();
    EXPECT_EQ(soppacktest::describeAll(t), expected);
    // Export levels of the two order menus.
    EXPECT_EQ(t[1].getExtendedType(), 2);
    EXPECT_EQ(t[2].getExtendedType(), 4);
    // The twelve box variables, by name and index.
    const char *names[] = {"CEX", "CEY", "CEZ", "XMIN", "XMAX", "YMIN",
                           "YMAX", "ZMIN", "ZMAX", "SIZEX", "SIZEY", "SIZEZ"};
    const OP_LocalVariable *v = SOPgetXformVariables();
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(v[i].name, names[i]);
        EXPECT_EQ(v[i].id, i);
    }
    EXPECT_EQ(v[12].name, nullptr);
}

// Every transform order with every rotation order, with a pivot and a
// non-uniform scale, against the scipy transcription.
TEST_F(SOP_XformTest, ThirtySixOrdersMatchScipy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadBox("");
    SOP_Node *xf = sop("/obj/geo1/xform1");
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    const std::string pts = pointLines(*box);
    const float v[12] = {0.5f, -1.0f, 2.0f, 30.0f, -45.0f, 60.0f,
                         1.5f, 0.5f,  2.0f, 0.25f, 1.0f,  -0.5f};
    setVector(xf, "t", v);
    setVector(xf, "r", v + 3);
    setVector(xf, "s", v + 6);
    setVector(xf, "p", v + 9);
    std::string in;
    for (int x = 0; x < 6; x++)
        for (int r = 0; r < 6; r++)
            in += record("xform", std::to_string(x * 6 + r), x, r, v) + " " + pts;
    RefRows ref;
    ASSERT_TRUE(netReference(in, ref));
    for (int x = 0; x < 6; x++)
        for (int r = 0; r < 6; r++) {
            SCOPED_TRACE(testing::Message() << "xOrd " << x << " rOrd " << r);
            xf->setInt("xOrd", x, 0, 0.0f);
            xf->setInt("rOrd", r, 0, 0.0f);
            GU_Detail *out = cook("/obj/geo1/xform1", 0);
            ASSERT_NE(out, nullptr) << errorsOf(xf);
            EXPECT_TRUE(pointsMatch(*out, ref[std::to_string(x * 6 + r)]));
        }
}

// s = (1, 2, 3) with Uniform Scale 2 scales by (2, 4, 6); the translation
// is keyed and the node cooks at two frames.
TEST_F(SOP_XformTest, UniformScaleAndKeyedTranslation)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadBox("    s\t( 1 2 3 )\n    scale\t( 2 )\n",
            sopnettest::linearChannel("tx", 0, 2));
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    const std::string pts = pointLines(*box);
    struct Frame {
        float time, tx;
    } frames[] = {{0.0f, 0.0f}, {0.5f, 1.0f}};
    std::string in;
    for (const Frame &f : frames) {
        const float v[12] = {f.tx, 0, 0, 0, 0, 0, 2, 4, 6, 0, 0, 0};
        in += record("xform", std::to_string(f.time), 0, 0, v) + " " + pts;
    }
    RefRows ref;
    ASSERT_TRUE(netReference(in, ref));
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.time);
        GU_Detail *out = cook("/obj/geo1/xform1", f.time);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/xform1"));
        EXPECT_TRUE(pointsMatch(*out, ref[std::to_string(f.time)]));
        // The box's 2 x 4 x 6 becomes 4 x 16 x 36.
        UT_BoundingBox b;
        out->getBBox(&b);
        EXPECT_NEAR(b.xmax - b.xmin, 4.0, 1e-4);
        EXPECT_NEAR(b.ymax - b.ymin, 16.0, 1e-4);
        EXPECT_NEAR(b.zmax - b.zmin, 36.0, 1e-4);
    }
}

// The look-at turn: the up vector is read as rounded integers, so
// (0.4, 0.6, 0) and (0, 3, 0) act as (0, 1, 0); a missing object turns
// nothing.
TEST_F(SOP_XformTest, LookAtReadsTheUpVectorRounded)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadBox("    t\t( 1 0 0 )\n    r\t( 0 30 0 )\n    lookAt\t( \"target\" )\n");
    SOP_Node *xf = sop("/obj/geo1/xform1");
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    const std::string pts = pointLines(*box);
    const float v[12] = {1, 0, 0, 0, 30, 0, 1, 1, 1, 0, 0, 0};
    struct Case {
        const char *name;
        float up[3];
    } cases[] = {{"unit", {0, 1, 0}}, {"rounded", {0.4f, 0.6f, 0}},
                 {"long", {0, 3, 0}}, {"x", {1.2f, 0, 0.3f}}};
    std::string in;
    for (const Case &c : cases) {
        std::ostringstream s;
        s << record("lookat", c.name, 0, 0, v) << " 3 4 0 " << c.up[0] << " " << c.up[1]
          << " " << c.up[2] << " " << pts;
        in += s.str();
    }
    in += record("xform", "plain", 0, 0, v) + " " + pts;
    RefRows ref;
    ASSERT_TRUE(netReference(in, ref));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setVector(xf, "upvector", c.up);
        GU_Detail *out = cook("/obj/geo1/xform1", 0);
        ASSERT_NE(out, nullptr) << errorsOf(xf);
        EXPECT_TRUE(pointsMatch(*out, ref[c.name]));
    }
    // (0.4, 0.6, 0) acts exactly as (0, 1, 0).
    EXPECT_EQ(ref["rounded"], ref["unit"]);
    xf->setString(UT_String("nosuchobject"), "lookAt", 0, 0.0f);
    GU_Detail *out = cook("/obj/geo1/xform1", 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(pointsMatch(*out, ref["plain"]));
    EXPECT_EQ(xf->getErrorManager().getSeverity(), 0) << errorsOf(xf);
}

// The operator depends on the object it looks at: moving that object turns
// the geometry toward its new place at the next cook.
TEST_F(SOP_XformTest, LookAtFollowsTheTargetObject)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadBox("    lookAt\t( \"target\" )\n");
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    const std::string pts = pointLines(*box);
    const float v[12] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    std::string in;
    const struct {
        const char *name, *at;
    } places[] = {{"before", " 3 4 0 "}, {"moved", " -2 1 5 "}};
    for (const auto &p : places)
        in += record("lookat", p.name, 0, 0, v) + p.at + "0 1 0 " + pts;
    RefRows ref;
    ASSERT_TRUE(netReference(in, ref));
    ASSERT_NE(ref["before"], ref["moved"]);
    SOP_Node *xf = sop("/obj/geo1/xform1");
    soppacktest::expectObjectMenu(SOPgetXformTemplates()[9], xf);
    const float up[3] = {0, 1, 0};
    setVector(xf, "upvector", up);
    GU_Detail *out = cook("/obj/geo1/xform1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(xf);
    EXPECT_TRUE(pointsMatch(*out, ref["before"]));
    EXPECT_EQ(run("opparm /obj/target t -2 1 5"), "");
    out = cook("/obj/geo1/xform1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(xf);
    EXPECT_TRUE(pointsMatch(*out, ref["moved"]));
}

// A channel of constant expressions, one segment per parameter.
std::string expressionChannels(const std::vector<std::pair<const char *, const char *>> &exprs)
{
    std::string s = "{\n";
    for (const auto &e : exprs)
        s += std::string("    channel ") + e.first + "\n    {\n      segment { length = 0 expr = \"" +
             e.second + "\" }\n    }\n";
    return s + "}\n";
}

// Expressions read the input's box: translating by -3 $CEX etc. centres
// the box scaled by 3 at the origin (the output's box would give other
// numbers); 1 / $SIZEY fits the height to 1.
TEST_F(SOP_XformTest, BoxVariablesReadTheInput)
{
    loadBox("    s\t( 3 3 3 )\n",
            expressionChannels({{"tx", "-$CEX * 3"}, {"ty", "-$CEY * 3"}, {"tz", "-$CEZ * 3"}}));
    SOP_Node *xf = sop("/obj/geo1/xform1");
    GU_Detail *out = cook("/obj/geo1/xform1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(xf) << loadErrors.str();
    UT_BoundingBox b;
    out->getBBox(&b);
    EXPECT_NEAR(b.xmin, -3, 1e-4);
    EXPECT_NEAR(b.xmax, 3, 1e-4);
    EXPECT_NEAR(b.ymin, -6, 1e-4);
    EXPECT_NEAR(b.zmax, 9, 1e-4);
    // Outside a cook every variable reads 0.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(xf->evalVariableValue(i), 0.0f);

    loadBox("", expressionChannels({{"sy", "1 / $SIZEY"}, {"tx", "$XMAX - $XMIN"}}));
    out = cook("/obj/geo1/xform1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/xform1")) << loadErrors.str();
    out->getBBox(&b);
    EXPECT_NEAR(b.ymax - b.ymin, 1.0, 1e-5);
    EXPECT_NEAR(b.xmin, 4.0, 1e-5);
}

// Makes g cook an open quad mesh of rows x cols points over the unit grid,
// its heights sin(fx * column) * cos(fy * row).
void cookBumpySheet(soptest::TestGeo *g, int rows, int cols, float fx, float fy)
{
    g->onCook = [=](soptest::TestGeo &geo) {
        GU_Detail *d = geo.getOutputDetail();
        d->clear();
        GU_PrimMesh *m = GU_PrimMesh::build(d, rows, cols, GEO_HULL_QUAD, 0, 0, 1);
        for (unsigned r = 0; r < unsigned(rows); r++)
            for (unsigned c = 0; c < unsigned(cols); c++)
                (*m)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r),
                                                      std::sin(fx * c) * std::cos(fy * r), 1));
    };
}

// Expects the drawing's normals of out (every step-th point) within tol of
// those a whole copy of out is given afresh.
void expectFreshNormals(const GU_Detail &out, float tol, unsigned step)
{
    const int n = out.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    ASSERT_GE(n, 0);
    GU_Detail fresh;
    fresh.copy(out, 0);
    const int f = fresh.computeNormals(1, nullptr, nullptr);
    ASSERT_GE(f, 0);
    for (unsigned i = 0; i < out.numPoints(); i += step) {
        const float *a = out.point(i)->getData().floatAt(n);
        const float *b = fresh.point(i)->getData().floatAt(f);
        for (int k = 0; k < 3; k++)
            ASSERT_NEAR(a[k], b[k], tol) << "point " << i << " component " << k;
    }
}

// A point group moves only its points (the polygon through them bends); a
// primitive pattern moves its primitives' points; a pattern that names
// nothing is SOP error 2, the operator's cook leaving the input's copy.
using SOP_XformGroupTest = soptest::SopFixture;

TEST_F(SOP_XformGroupTest, PointGroupMovesOnlyItsPoints)
{
    soptest::TestGeo *fan = geo(5);
    fan->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        GB_PointGroup *pts = d->pointGroups().newGroup("pts");
        pts->add(d->point(0));
        pts->add(d->point(2));
    };
    SOP_Node *xf = make("xform");
    xf->setInput(0, fan);
    xf->setFloat("t", 10, 1, 0.0f);
    struct Case {
        const char *pattern;
        std::vector<unsigned> moved;
        int error;
    } cases[] = {{"pts", {0, 2}, 0}, {"", {0, 1, 2, 3, 4}, 0},
                 {"0", {0, 1, 2, 3, 4}, 0}, {"nosuchgroup", {}, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        xf->setString(UT_String(c.pattern), "group", 0, 0.0f);
        GU_Detail *out = xf->getCookedGeo(ctx);
        if (c.error) {
            // A failed cook leaves the node no cooked data (the cook
            // framework drops it for every node whose errors reach severity
            // 3, and readers of a failed node get none), so what the
            // operator itself leaves is read off its own cook: the copy of
            // the input, untouched.
            EXPECT_EQ(out, nullptr);
            EXPECT_GE(xf->getErrorManager().findError("SOP", c.error), 0) << errors(xf);
            // The framework clears a node's errors before its cook.
            xf->getErrorManager().clearErrors();
            EXPECT_GE(xf->cookGeometry(ctx), UT_SEVERITY_ERROR);
            out = xf->getOutputDetail();
        }
        ASSERT_NE(out, nullptr) << errors(xf);
        ASSERT_EQ(out->numPoints(), 5u);
        for (unsigned i = 0; i < out->numPoints(); i++) {
            const bool moves =
                std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
            EXPECT_FLOAT_EQ(out->point(i)->getPos().y(), moves ? 10.0f : 0.0f)
                << "point " << i;
            EXPECT_FLOAT_EQ(out->point(i)->getPos().x(), float(i));
        }
    }
}

} // namespace

namespace {

// Cooked again with other values over an unchanged input, the operator
// starts from the input each time: positions and normals are moved once,
// never on top of the last cook's.
TEST_F(SOP_XformGroupTest, CooksAgainFromTheInputNotFromTheLastResult)
{
    soptest::TestGeo *fan = geo(3);
    fan->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        const float x[3] = {1, 0, 0};
        const int n = d->addAttribute("N", 12, GB_ATTRIB_VECTOR, x, GEO_POINT_DICT);
        for (unsigned i = 0; i < d->numPoints(); i++) {
            float *v = d->point(i)->getData().floatAt(n);
            v[0] = 1;
            v[1] = v[2] = 0;
        }
    };
    SOP_Node *xf = make("xform");
    xf->setInput(0, fan);
    for (int withNormals = 1; withNormals >= 0; withNormals--)
        for (float angle : {90.0f, 45.0f, 45.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "normals " << withNormals << " angle " << angle);
            if (!withNormals && fan->onCook) {
                fan->onCook = nullptr;
                fan->touch();
            }
            xf->setFloat("r", angle, 2, 0.0f);
            GU_Detail *out = xf->getCookedGeo(ctx);
            ASSERT_NE(out, nullptr) << errors(xf);
            const float c = std::cos(angle * float(M_PI) / 180.0f),
                        s = std::sin(angle * float(M_PI) / 180.0f);
            for (unsigned i = 0; i < out->numPoints(); i++) {
                EXPECT_NEAR(out->point(i)->getPos().x(), float(i) * c, 1e-5);
                EXPECT_NEAR(out->point(i)->getPos().y(), float(i) * s, 1e-5);
            }
            const int n = out->findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT);
            EXPECT_EQ(n >= 0, withNormals == 1);
            if (n >= 0) {
                const float *v = out->point(2)->getData().floatAt(n);
                EXPECT_NEAR(v[0], c, 1e-5);
                EXPECT_NEAR(v[1], s, 1e-5);
            }
        }
    EXPECT_EQ(fan->cooks, 2);
}

} // namespace

namespace {

// Transforms that only move points keep the structure of their copy: one
// after another, each takes only the point values the one before wrote,
// and a whole copy comes back only when the input's structure changes.
TEST_F(SOP_XformGroupTest, ATransformAfterOneThatMovesPointsTakesOnlyTheirValues)
{
    soptest::TestGeo *fan = geo(5);
    SOP_Node *first = make("xform");
    first->setInput(0, fan);
    SOP_Node *second = make("xform");
    second->setInput(0, first);
    second->setFloat("r", 90, 2, 0.0f);
    GU_Detail *out = second->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(second);
    // A whole copy clears the output first, which moves its cache serial.
    int serial = out->cacheSerial();
    struct Case {
        float tx;
        int points; // the fan's, a change of its structure
    } cases[] = {{1, 5}, {2, 5}, {-3, 5}, {-3, 7}, {4, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tx " << c.tx << " points " << c.points);
        const bool grows = fan->points != c.points;
        if (grows) {
            fan->points = c.points;
            fan->touch();
        }
        first->setFloat("t", c.tx, 0, 0.0f);
        out = second->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(second);
        ASSERT_EQ(out->numPoints(), unsigned(c.points));
        // The fan's point i is (i, 0); moved along x, then turned a
        // quarter about z.
        for (unsigned i = 0; i < out->numPoints(); i++) {
            EXPECT_NEAR(out->point(i)->getPos().x(), 0.0f, 1e-5) << "point " << i;
            EXPECT_NEAR(out->point(i)->getPos().y(), float(i) + c.tx, 1e-5) << "point " << i;
        }
        if (grows)
            EXPECT_NE(out->cacheSerial(), serial);
        else
            EXPECT_EQ(out->cacheSerial(), serial);
        serial = out->cacheSerial();
    }
    EXPECT_EQ(fan->cooks, 2);
}

// A transform that carries a point past the largest number says so and
// gives no geometry, on a warm cook (the output's structure kept from the
// last, the drawing's normals turned or computed again) as on the first;
// the next cook that keeps the points finite gives them again.
TEST_F(SOP_XformGroupTest, PointsCarriedPastTheLargestNumberAreAnErrorOnAWarmCook)
{
    // Point 2 is (3e38, 4, 3e38): a turn about y of more than about 8
    // degrees takes one of x and z past the largest float.
    soptest::TestGeo *fan = geo(3);
    fan->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        for (unsigned i = 0; i < d->numPoints(); i++)
            d->point(i)->setPos(UT_Vector4(1.5e38f * float(i), float(i * i), 1.5e38f * float(i), 1));
    };
    SOP_Node *xf = make("xform");
    xf->setInput(0, fan);
    struct Case {
        float ry;
        bool normals; // a drawing gave the last output its normals
        bool finite;
    } cases[] = {{0, false, true}, {45, false, false}, {5, false, true}, {5, true, true},
                 {45, true, false}, {0, true, true},   {10, true, false}, {-5, true, true}};
    GU_Detail *out = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ry " << c.ry << " normals " << c.normals);
        if (c.normals && out && out->numPoints() > 0 &&
            out->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) < 0)
            out->computeNormals(1, nullptr, nullptr);
        xf->setFloat("r", c.ry, 1, 0.0f);
        out = xf->getCookedGeo(ctx);
        if (!c.finite) {
            EXPECT_TRUE(out == nullptr || out->numPoints() == 0);
            EXPECT_NE(errors(xf).find("Point 2 is out of range"), std::string::npos)
                << errors(xf);
            continue;
        }
        ASSERT_NE(out, nullptr) << errors(xf);
        ASSERT_EQ(out->numPoints(), 3u);
        // A turn about y keeps y and the length in x and z, and sends
        // x = z to x cos + z sin and z cos - x sin, or the mirror of it.
        const UT_Vector4 &p = out->point(2)->getPos();
        const double a = double(c.ry) * M_PI / 180, big = std::cos(a) + std::fabs(std::sin(a)),
                     small = std::cos(a) - std::fabs(std::sin(a));
        EXPECT_FLOAT_EQ(p.y(), 4.0f);
        EXPECT_NEAR(std::max(p.x(), p.z()) / (3e38 * big), 1.0, 1e-5);
        EXPECT_NEAR(std::min(p.x(), p.z()) / (3e38 * small), 1.0, 1e-4);
    }
    EXPECT_EQ(fan->cooks, 1);
}

// The normals a drawing keeps in the output ("internalN") are those of the
// moved points after every cook, as the drawing would compute them on a
// whole copy: turned with the points by a rotation, computed again for a
// scale that changes the shape and for a mirror; the output is never
// copied whole again.
TEST_F(SOP_XformGroupTest, TheDrawingsNormalsFollowThePoints)
{
    soptest::TestGeo *bumps = geo(3);
    cookBumpySheet(bumps, 6, 7, 0.9f, 0.7f);
    SOP_Node *xf = make("xform");
    xf->setInput(0, bumps);
    GU_Detail *out = xf->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(xf);
    const int serial = out->cacheSerial();
    struct Case {
        float r[3], s[3], t[3];
    } cases[] = {{{10, 20, 30}, {1, 1, 1}, {0, 0, 0}},
                 {{-40, 5, 75}, {1, 1, 1}, {3, -2, 1}},
                 {{-40, 5, 75}, {1, 1, 1}, {3, -2, 1}},
                 {{0, 30, 0}, {1, 2, 3}, {0, 0, 0}},
                 {{0, 30, 0}, {2, 2, 2}, {0, 0, 0}},
                 {{15, 0, 0}, {-1, 1, 1}, {0, 0, 0}},
                 {{15, 0, 0}, {1, 1, 1}, {0, 0, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r[0] << " " << c.r[1] << " " << c.r[2]
                                        << " s " << c.s[0] << " " << c.s[1] << " " << c.s[2]);
        // A drawing gives the shown output its normals.
        if (out->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) < 0)
            out->computeNormals(1, nullptr, nullptr);
        for (int k = 0; k < 3; k++) {
            xf->setFloat("r", c.r[k], k, 0.0f);
            xf->setFloat("s", c.s[k], k, 0.0f);
            xf->setFloat("t", c.t[k], k, 0.0f);
        }
        out = xf->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(xf);
        EXPECT_EQ(out->cacheSerial(), serial);
        expectFreshNormals(*out, 2e-6f, 1);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(bumps->cooks, 1);
}

// The input's normals the operator keeps to turn (12 bytes a point) are
// asked of the memory budget and counted while kept. Under a budget with
// 1 KB to spare they are not kept: the drawing's normals are computed
// again from the turned points instead (the same normals) and the held
// data stays within the budget. With room they are kept and counted.
TEST_F(SOP_XformGroupTest, KeptInputNormalsCountAgainstTheMemoryBudget)
{
    const int side = 100;
    soptest::TestGeo *sheet = geo(3);
    cookBumpySheet(sheet, side, side, 0.3f, 0.2f);
    SOP_Node *xf = make("xform");
    xf->setInput(0, sheet);
    GU_Detail *out = xf->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(xf);
    out->computeNormals(1, nullptr, nullptr);
    const double normalsBytes = double(side) * side * 12;

    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 1000);
    xf->setFloat("r", 30, 1, 0.0f);
    out = xf->getCookedGeo(ctx);
    const int64_t held = UT_MemoryBudget::getHeld(), limit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(saved);
    EXPECT_LE(held, limit);
    ASSERT_NE(out, nullptr) << errors(xf);
    expectFreshNormals(*out, 1e-5f, 97);

    const int64_t before = UT_MemoryBudget::getHeld();
    xf->setFloat("r", 60, 1, 0.0f);
    ASSERT_NE(xf->getCookedGeo(ctx), nullptr) << errors(xf);
    EXPECT_GE(double(UT_MemoryBudget::getHeld() - before), normalsBytes);
}

// Turned again and again over an unchanged mesh whose drawing keeps
// normals, the operator writes only point values into the structure of
// its first cook: the output is the same detail with the same topology,
// its points are the input's through each transform (the scipy
// transcription) and its normals are those a whole copy of the input,
// transformed by a second operator and given its normals afresh, has.
TEST_F(SOP_XformGroupTest, APointOnlyRecookKeepsTheTopologyAndMatchesAWholeCook)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    soptest::TestGeo *bumps = geo(3);
    bumps->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        GU_PrimMesh *m = GU_PrimMesh::build(d, 5, 8, GEO_HULL_QUAD, 0, 0, 1);
        for (unsigned r = 0; r < 5; r++)
            for (unsigned c = 0; c < 8; c++)
                (*m)(r, c).getPt()->setPos(UT_Vector4(0.5f * float(c), std::cos(0.8f * c + r),
                                                      0.7f * float(r), 1));
    };
    SOP_Node *xf = make("xform");
    xf->setInput(0, bumps);
    GU_Detail *out = xf->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(xf);
    out->computeNormals(1, nullptr, nullptr);
    const uint64_t topology = out->topologyId();
    const unsigned primitives = out->numPrimitives();
    GU_Detail *input = bumps->getCookedGeo(ctx);
    ASSERT_NE(input, nullptr);
    const std::string pts = sopnettest::NetFixture::pointLines(*input);

    // Turns about one axis and all three, with and without a move; the
    // pivot and scale stay at their defaults (a rotation keeps the faces'
    // shape, so the kept normals are turned, not computed again).
    const float cases[][12] = {{0, 0, 0, 0, 6, 0, 1, 1, 1, 0, 0, 0},
                               {0, 0, 0, 0, 12, 0, 1, 1, 1, 0, 0, 0},
                               {1.5f, -2, 0.25f, 25, -40, 70, 1, 1, 1, 0, 0, 0},
                               {0, 3, 0, -90, 0, 0, 1, 1, 1, 0, 0, 0}};
    std::string in;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        in += SOP_XformTest::record("xform", std::to_string(i), 0, 0, cases[i]) + " " + pts;
    RefRows ref;
    ASSERT_TRUE(sopnettest::NetFixture::netReference(in, ref));

    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const float *v = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": r " << v[3] << " " << v[4] << " "
                                        << v[5] << " t " << v[0] << " " << v[1] << " " << v[2]);
        for (int k = 0; k < 3; k++) {
            xf->setFloat("t", v[k], k, 0.0f);
            xf->setFloat("r", v[3 + k], k, 0.0f);
        }
        const int before = out->cookCount();
        GU_Detail *again = xf->getCookedGeo(ctx);
        ASSERT_EQ(again, out) << errors(xf);
        EXPECT_EQ(out->topologyId(), topology);
        EXPECT_EQ(out->numPrimitives(), primitives);
        EXPECT_TRUE(out->keptSince(before, GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS))
            << "the cook wrote more than point values";
        EXPECT_TRUE(sopnettest::NetFixture::pointsMatch(*out, ref[std::to_string(i)]));

        // The whole cook: a second operator with the same values on the
        // same input, its normals computed on its fresh output.
        SOP_Node *whole = make("xform");
        whole->setInput(0, bumps);
        for (int k = 0; k < 3; k++) {
            whole->setFloat("t", v[k], k, 0.0f);
            whole->setFloat("r", v[3 + k], k, 0.0f);
        }
        GU_Detail *full = whole->getCookedGeo(ctx);
        ASSERT_NE(full, nullptr) << errors(whole);
        const int f = full->computeNormals(1, nullptr, nullptr);
        const int n = out->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        ASSERT_GE(f, 0);
        ASSERT_GE(n, 0);
        ASSERT_EQ(full->numPoints(), out->numPoints());
        for (unsigned p = 0; p < out->numPoints(); p++) {
            const float *a = out->point(p)->getData().floatAt(n);
            const float *b = full->point(p)->getData().floatAt(f);
            for (int k = 0; k < 3; k++)
                ASSERT_NEAR(a[k], b[k], 2e-6) << "point " << p << " component " << k;
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(out->point(p)->getPos()(k), full->point(p)->getPos()(k))
                    << "point " << p;
        }
    }
    EXPECT_EQ(bumps->cooks, 1);
}

// Turned on warm cooks, a tube wrapped about y (12 points around, 6 rows:
// more points than the walk asks ahead for) and a point on no face keep
// the drawing's normals turned with them. By hand, the normal of a tube
// point at angle t around y is the radial direction (cos t, 0, sin t), one
// sign for all, on every row (its faces lie alike on both sides); the
// lone point's stays zero. Points and normals are checked against the
// scipy transcription, the normals as the radial directions through the
// same turn without its move.
TEST_F(SOP_XformGroupTest, TurnedTubeNormalsAreItsRadialDirectionsTurned)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const unsigned rows = 6, around = 12;
    soptest::TestGeo *tube = geo(3);
    tube->onCook = [&](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        GU_PrimMesh *m = GU_PrimMesh::build(d, int(rows), int(around), GEO_HULL_QUAD, 1, 0, 1);
        for (unsigned r = 0; r < rows; r++)
            for (unsigned c = 0; c < around; c++) {
                const double t = 2 * M_PI * c / around;
                (*m)(r, c).getPt()->setPos(
                    UT_Vector4(float(std::cos(t)), 0.4f * float(r), float(std::sin(t)), 1));
            }
        d->appendPoint()->setPos(UT_Vector4(4, 5, 6, 1));
    };
    SOP_Node *xf = make("xform");
    xf->setInput(0, tube);
    GU_Detail *out = xf->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(xf);
    ASSERT_EQ(out->numPoints(), rows * around + 1);
    out->computeNormals(1, nullptr, nullptr);
    const std::string pts = sopnettest::NetFixture::pointLines(*tube->getCookedGeo(ctx));
    // The radial direction of each tube point, in the order of the points.
    std::ostringstream radial;
    radial.precision(9);
    radial << rows * around << "\n";
    for (unsigned i = 0; i < rows * around; i++) {
        const UT_Vector4 &p = tube->getCookedGeo(ctx)->point(i)->getPos();
        const double l = std::hypot(double(p.x()), double(p.z()));
        radial << p.x() / l << " 0 " << p.z() / l << "\n";
    }
    // Translate, rotate (scale and pivot at their defaults).
    const float cases[][12] = {{0, 0, 0, 0, 30, 0, 1, 1, 1, 0, 0, 0},
                               {1, 2, 3, 0, 75, 0, 1, 1, 1, 0, 0, 0},
                               {-0.5f, 0, 2, 20, -40, 70, 1, 1, 1, 0, 0, 0}};
    std::string in;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        float turn[12];
        std::copy(cases[i], cases[i] + 12, turn);
        turn[0] = turn[1] = turn[2] = 0;
        in += SOP_XformTest::record("xform", "p" + std::to_string(i), 0, 0, cases[i]) + " " +
              pts;
        in += SOP_XformTest::record("xform", "n" + std::to_string(i), 0, 0, turn) + " " +
              radial.str();
    }
    RefRows ref;
    ASSERT_TRUE(sopnettest::NetFixture::netReference(in, ref));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const float *v = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        for (int k = 0; k < 3; k++) {
            xf->setFloat("t", v[k], k, 0.0f);
            xf->setFloat("r", v[3 + k], k, 0.0f);
        }
        ASSERT_EQ(xf->getCookedGeo(ctx), out) << errors(xf);
        EXPECT_TRUE(sopnettest::NetFixture::pointsMatch(*out, ref["p" + std::to_string(i)]));
        const int n = out->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        ASSERT_GE(n, 0);
        const std::vector<std::vector<double>> &want = ref["n" + std::to_string(i)];
        ASSERT_EQ(want.size(), size_t(rows * around));
        // The one sign of the tube's normals (its faces' winding).
        const float *n0 = out->point(0)->getData().floatAt(n);
        const double sign = n0[0] * want[0][0] + n0[1] * want[0][1] + n0[2] * want[0][2] < 0
                                ? -1.0
                                : 1.0;
        for (unsigned p = 0; p < rows * around; p++) {
            const float *a = out->point(p)->getData().floatAt(n);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], sign * want[p][size_t(k)], 2e-6)
                    << "point " << p << " component " << k;
        }
        const float *lone = out->point(rows * around)->getData().floatAt(n);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(lone[k], 0.0f) << "the point on no face, component " << k;
    }
    EXPECT_EQ(tube->cooks, 1);
}

} // namespace

namespace {

// Reads a piece list back into pieces of vertex indices in outline order.
std::vector<std::vector<int>> xformPieces(const GU_PieceList &l)
{
    std::vector<std::vector<int>> out;
    const std::vector<uint16_t> &w = l.words();
    size_t i = 0;
    while (i < size_t(l.length())) {
        const uint16_t m = w[i++];
        size_t n = m == GU_PIECE_TRI ? 3 : m == GU_PIECE_QUAD ? 4 : 0;
        if (m == GU_PIECE_POLY)
            while (i + n < size_t(l.length()) && w[i + n] < GU_PIECE_LAST)
                n++;
        // Each piece is written from its last slot back.
        out.emplace_back(w.rbegin() + long(w.size() - i - n), w.rbegin() + long(w.size() - i));
        i += n;
    }
    return out;
}

// Twice the signed area of the outline through the vertices of poly
// listed, in the xy plane.
double xformArea(const GEO_PrimPoly &poly, const std::vector<int> &order)
{
    double a = 0;
    for (size_t i = 0; i < order.size(); i++) {
        const UT_Vector4 &p = poly.getVertex(unsigned(order[i])).getPos();
        const UT_Vector4 &q = poly.getVertex(unsigned(order[(i + 1) % order.size()])).getPos();
        a += double(p.x()) * q.y() - double(q.x()) * p.y();
    }
    return a;
}

// Whether the outline through the listed vertices turns one way only.
bool xformConvex(const GEO_PrimPoly &poly, const std::vector<int> &order)
{
    int sign = 0;
    const size_t n = order.size();
    for (size_t i = 0; i < n; i++) {
        const UT_Vector4 &a = poly.getVertex(unsigned(order[i])).getPos();
        const UT_Vector4 &b = poly.getVertex(unsigned(order[(i + 1) % n])).getPos();
        const UT_Vector4 &c = poly.getVertex(unsigned(order[(i + 2) % n])).getPos();
        const double turn = double(b.x() - a.x()) * (c.y() - b.y()) -
                            double(b.y() - a.y()) * (c.x() - b.x());
        if (std::fabs(turn) < 1e-9)
            continue;
        const int s = turn > 0 ? 1 : -1;
        if (sign && s != sign)
            return false;
        sign = s;
    }
    return true;
}

// A star (a concave outline of ten points) through a transform that moves
// points (whose own moves change the shape the second one sees) into the
// transform under test, its output drawn after every cook (the polygon's
// split and its ray tree built). While the input does not cook again and
// the last cook and this one move every point by maps that flatten
// nothing (a scale of 0 is a small one), the split is kept: the new points are the last ones through one
// affine map, and the kept pieces still tile the moved star, each convex.
// New points from the input and a group make the split again. The ray tree is made again at every cook,
// and the detail's change serial moves.
TEST_F(SOP_XformGroupTest, ASplitOutlineIsKeptWhileTheShapeOnlyTurnsAndMoves)
{
    soptest::TestGeo *star = geo(10);
    star->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        for (unsigned i = 0; i < 10; i++) {
            const double a = 2 * M_PI * i / 10, r = i % 2 ? 0.4 : 1.0;
            d->point(i)->setPos(UT_Vector4(float(r * std::cos(a)), float(r * std::sin(a)), 0, 1));
        }
    };
    SOP_Node *first = make("xform");
    first->setInput(0, star);
    SOP_Node *xf = make("xform");
    xf->setInput(0, first);
    struct Case {
        const char *what;
        float rz, tx, sx, inputTx;
        const char *group;
        bool kept;
    } cases[] = {
        {"first cook", 10, 0, 1, 0, "", false},
        {"turned", 35, 0, 1, 0, "", true},
        {"turned and moved", 80, 2, 1, 0, "", true},
        {"the input moved its points", 80, 2, 1, 0.5f, "", false},
        {"turned after that", 100, 2, 1, 0.5f, "", true},
        {"mirrored and scaled", 100, 2, -3, 0.5f, "", true},
        {"squeezed (a scale of 0 is taken as a small one)", 100, 2, 0, 0.5f, "", true},
        {"spread out again", 100, 2, 1, 0.5f, "", true},
        {"turned again", 120, 2, 1, 0.5f, "", true},
        {"through a group", 130, 2, 1, 0.5f, "0", false},
        {"without it again", 140, 2, 1, 0.5f, "", false},
        {"and turned", 150, 2, 1, 0.5f, "", true},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        xf->setFloat("r", c.rz, 2, 0.0f);
        xf->setFloat("t", c.tx, 0, 0.0f);
        xf->setFloat("s", c.sx, 0, 0.0f);
        xf->setString(UT_String(c.group), "group", 0, 0.0f);
        if (first->evalFloat("t", 0, 0.0f) != c.inputTx)
            first->setFloat("t", c.inputTx, 0, 0.0f);
        GU_Detail *out = xf->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(xf);
        ASSERT_EQ(out->numPrimitives(), 1u);
        auto *poly = dynamic_cast<GEO_PrimPoly *>(out->primitive(0));
        ASSERT_NE(poly, nullptr);
        GU_Primitive *g = GUprimitive(poly);
        ASSERT_NE(g, nullptr);
        if (&c != &cases[0]) {
            EXPECT_NE(out->cacheSerial(), serial);
            EXPECT_EQ(g->getRayCache(), nullptr) << "the ray tree of the last points";
            EXPECT_EQ(g->getDisplayCache() != nullptr, c.kept);
        }
        const GU_PolyCache *kept = dynamic_cast<GU_PolyCache *>(g->getDisplayCache());
        if (kept) {
            ASSERT_NE(kept->getPieces(), nullptr);
            std::vector<int> outline;
            for (int i = 0; i < 10; i++)
                outline.push_back(i);
            const double whole = xformArea(*poly, outline);
            double sum = 0;
            for (const std::vector<int> &piece : xformPieces(*kept->getPieces())) {
                EXPECT_TRUE(xformConvex(*poly, piece));
                const double a = xformArea(*poly, piece);
                EXPECT_GT(a * whole, 0) << "a piece turned over";
                sum += a;
            }
            EXPECT_NEAR(sum, whole, 1e-5 * std::fabs(whole));
        }
        // The drawing: the split and the ray tree of these points.
        GU_CacheRequest request;
        request.mode = 1;
        request.maxSides = 65535;
        g->buildDisplayCache(request);
        g->buildRayCache();
        ASSERT_NE(g->getDisplayCache(), nullptr);
        ASSERT_NE(g->getRayCache(), nullptr);
        serial = out->cacheSerial();
    }
}

} // namespace

namespace {

// What the input of a warm transform cooks, one change of the last at a
// time: the output, kept from cook to cook while only points move, must
// show every change of structure, group or value the input makes.
enum class Upstream { Plain, Reversed, PointGroup, PointValues, OtherValues, PrimitiveGroup, Farther };

// A closed zigzag polygon through points (i, i mod 2, 0), i < 5, made for
// each upstream change: its vertices in reverse order, the point group
// "odd" of points 1 and 3, a float point value "w" of 10 + i (or one of
// the same size, "v", of 20 + i, in its place), the primitive group
// "faces" with a primitive value "id" of 7, or every point twice as far
// out.
void cookUpstream(soptest::TestGeo &g, Upstream u)
{
    GU_Detail *d = g.getOutputDetail();
    d->clear();
    const float step = u == Upstream::Farther ? 2.0f : 1.0f;
    std::vector<GEO_Point *> pts;
    for (int i = 0; i < 5; i++) {
        pts.push_back(d->appendPoint());
        pts.back()->setPos(UT_Vector4(step * float(i), step * float(i % 2), 0, 1));
    }
    auto *poly = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
    for (int i = 0; i < 5; i++)
        poly->appendVertex(pts[size_t(u == Upstream::Reversed ? 4 - i : i)]);
    poly->close();
    if (u == Upstream::PointGroup) {
        GB_PointGroup *odd = d->pointGroups().newGroup("odd");
        odd->add(pts[1]);
        odd->add(pts[3]);
    }
    if (u == Upstream::PointValues || u == Upstream::OtherValues) {
        const float zero = 0;
        const bool other = u == Upstream::OtherValues;
        const int w =
            d->addAttribute(other ? "v" : "w", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        for (int i = 0; i < 5; i++)
            *pts[size_t(i)]->getData().floatAt(w) = (other ? 20.0f : 10.0f) + float(i);
    }
    if (u == Upstream::PrimitiveGroup) {
        d->primitiveGroups().newGroup("faces")->add(poly);
        const float zero = 0;
        const int id = d->addAttribute("id", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
        *poly->getData().floatAt(id) = 7;
    }
}

// Between warm cooks, drawn each time (so that the drawing's normals are
// turned rather than computed), the input changes its vertex order with
// the same counts, gains and loses a group or a value, or moves its points:
// the output is the input's polygon in the input's vertex order, with its
// groups and values as they are now, every point turned about z by the
// cook's angle; a second cook at another angle over the unchanged input
// keeps all that. By hand, point (x, y) = s (i, i mod 2) lies at
// (x cos a - y sin a, x sin a + y cos a, 0).
TEST_F(SOP_XformGroupTest, AWarmTransformShowsEveryUpstreamChange)
{
    soptest::TestGeo *input = geo(5);
    Upstream now = Upstream::Plain;
    input->onCook = [&now](soptest::TestGeo &g) { cookUpstream(g, now); };
    SOP_Node *xf = make("xform");
    xf->setInput(0, input);
    const Upstream steps[] = {Upstream::Plain,       Upstream::Reversed,
                              Upstream::Plain,       Upstream::PointGroup,
                              Upstream::PointValues, Upstream::OtherValues,
                              Upstream::PrimitiveGroup,
                              Upstream::Plain,       Upstream::Farther,
                              Upstream::Plain};
    float angle = 0;
    for (size_t k = 0; k < sizeof(steps) / sizeof(steps[0]); k++)
        for (int again = 0; again < 2; again++) {
            SCOPED_TRACE(testing::Message() << "step " << k << (again ? ", input kept" : ""));
            if (!again) {
                now = steps[k];
                input->touch();
            }
            angle += 25;
            xf->setFloat("r", angle, 2, 0.0f);
            GU_Detail *out = xf->getCookedGeo(ctx);
            ASSERT_NE(out, nullptr) << errors(xf);
            ASSERT_EQ(out->numPoints(), 5u);
            ASSERT_EQ(out->numPrimitives(), 1u);
            const float a = angle * float(M_PI) / 180.0f;
            const float s = now == Upstream::Farther ? 2.0f : 1.0f;
            for (unsigned i = 0; i < 5; i++) {
                const UT_Vector4 &p = out->point(i)->getPos();
                const float x = s * float(i), y = s * float(i % 2);
                EXPECT_NEAR(p.x(), x * std::cos(a) - y * std::sin(a), 1e-5) << "point " << i;
                EXPECT_NEAR(p.y(), x * std::sin(a) + y * std::cos(a), 1e-5) << "point " << i;
                EXPECT_NEAR(p.z(), 0.0f, 1e-5) << "point " << i;
            }
            const GEO_Primitive *poly = out->primitive(0);
            ASSERT_EQ(poly->getVertexCount(), 5);
            for (unsigned v = 0; v < 5; v++)
                EXPECT_EQ(poly->getVertex(v).getPt()->getNum(),
                          int(now == Upstream::Reversed ? 4 - v : v))
                    << "vertex " << v;

            const GB_PointGroup *odd = out->pointGroups().find("odd");
            ASSERT_EQ(odd != nullptr, now == Upstream::PointGroup);
            for (unsigned i = 0; odd && i < 5; i++)
                EXPECT_EQ(odd->contains(out->point(i)) != 0, i % 2 == 1) << "point " << i;
            const int w = out->findAttribute("w", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
            ASSERT_EQ(w >= 0, now == Upstream::PointValues);
            for (unsigned i = 0; w >= 0 && i < 5; i++)
                EXPECT_EQ(*out->point(i)->getData().floatAt(w), 10.0f + float(i))
                    << "point " << i;
            const int v = out->findAttribute("v", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
            ASSERT_EQ(v >= 0, now == Upstream::OtherValues);
            for (unsigned i = 0; v >= 0 && i < 5; i++)
                EXPECT_EQ(*out->point(i)->getData().floatAt(v), 20.0f + float(i))
                    << "point " << i;
            ASSERT_EQ(out->primitiveGroups().find("faces") != nullptr,
                      now == Upstream::PrimitiveGroup);
            const int id = out->findAttribute("id", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
            ASSERT_EQ(id >= 0, now == Upstream::PrimitiveGroup);
            if (id >= 0) {
                EXPECT_EQ(*out->primitive(0)->getData().floatAt(id), 7.0f);
            }

            // The drawing's normals: those of these points, whichever way
            // the cook took them.
            if (out->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) >= 0)
                expectFreshNormals(*out, 1e-5f, 1);
            out->computeNormals(1, nullptr, nullptr);
        }
    EXPECT_EQ(input->cooks, 10);
}

} // namespace
