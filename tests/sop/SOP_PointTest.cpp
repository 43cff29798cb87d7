// The point operator in a loaded project: colours added on a group and
// restored by Keep without the input cooking again, weights that make a
// NURB curve rational and come back, the LIFE and AGE variables, the box
// and attribute variables with their missing values, the
// variables of the second input, edge directions of closed and open faces,
// vertex colours read through the points, normals made for a cook without
// touching the input, and the parameter layout.
#include "sop/SOP_Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Curve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopPointProject.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace soppointtest {

// A source, a point operator "point1" wired to it, and optional members.
inline Members pointNetwork(const Members &extra = {})
{
    Members m = {
        {"obj/geo1/src.init", "type = pointsrc\n"},
        {"obj/geo1/point1.init", "type = point\n"},
        {"obj/geo1/point1.def", "inputs\n{\n0\tsrc\n}\nflags = display on\nend\n"},
    };
    m.insert(m.end(), extra.begin(), extra.end());
    return m;
}

// n points on the x axis, at x = 0 .. n - 1.
inline void pointsAlongX(GU_Detail &d, int n)
{
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < n; i++)
        pts.emplace_back((float)i, 0.0f, 0.0f);
    soppointtest::addPoints(d, pts, 0);
}

// Ten points on a line with colours (i/10, 0.5, 1 - i/10).
inline void tenColouredPoints(GU_Detail &d)
{
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < 10; i++)
        pts.emplace_back((float)i, 0.0f, 0.0f);
    soppointtest::addPoints(d, pts, 0);
    const float white[3] = {1, 1, 1};
    const int off = d.pointAttribs().addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white);
    for (int i = 0; i < 10; i++) {
        float *c = d.point((unsigned)i)->getData().floatAt(off);
        c[0] = (float)i / 10.0f;
        c[1] = 0.5f;
        c[2] = 1.0f - (float)i / 10.0f;
    }
}

} // namespace soppointtest

class SOP_PointTest : public soppointtest::PointProject {
public:
    using Members = soppointtest::Members;
    using RefRows = soppointtest::RefRows;
    using PointSource = soppointtest::PointSource;
    static Members pointNetwork(const Members &extra = {})
    {
        return soppointtest::pointNetwork(extra);
    }
    static void tenColouredPoints(GU_Detail &d) { soppointtest::tenColouredPoints(d); }
};

TEST_F(SOP_PointTest, ParameterLayout)
{
    const std::vector<std::string> want = {
        "group|0x3|1|-||*",
        "stdswitcher|0x409|3|11,15,12||",
        "t|0x212|3|0,0,0||",
        "doweight|0x1|1|0||off,on",
        "weight|0x202|1|1|h0.0001..s1000|",
        "doclr|0x1|1|0||off,on,remove",
        "diff|0x232|3|1,1,1||",
        "doalpha|0x1|1|0||off,on,remove",
        "alpha|0x202|1|1||",
        "donml|0x1|1|0||off,on,remove",
        "n|0x212|3|0,0,0||",
        "douvw|0x1|1|0||off,on,remove",
        "map|0x222|3|0,0,0||",
        "domass|0x1|1|0||off,on,remove",
        "mass|0x202|1|1|s0..s1|",
        "drag|0x202|1|1|s0..s1|",
        "dotension|0x1|1|0||off,on,remove",
        "tension|0x202|1|1|h0.0001..s5|",
        "dospringk|0x1|1|0||off,on,remove",
        "springk|0x202|1|30|h0.0001..s100|",
        "dovel|0x1|1|0||off,on,remove",
        "v|0x212|3|0,0,0||",
        "doup|0x1|1|0||off,on,remove",
        "up|0x212|3|0,0,0||",
        "dopscale|0x1|1|0||off,on,remove",
        "pscale|0x202|1|1||",
        "doinstance|0x1|1|0||off,on,remove",
        "instance|0x3|1|-||*",
        "doradius|0x1|1|0||off,on,remove",
        "radiusf|0x202|1|1|h0.0001..s25|",
        "doscale|0x1|1|0||off,on,remove",
        "scalef|0x202|1|1|s-10..s10|",
        "doradialf|0x1|1|0||off,on,remove",
        "radialf|0x202|1|0|s0..s1|",
        "donormalf|0x1|1|0||off,on,remove",
        "normalf|0x202|1|0|s0..s1|",
        "doedgef|0x1|1|0||off,on,remove",
        "edgef|0x202|1|0|s0..s1|",
        "dodirf|0x1|1|0||off,on,remove",
        "dirf|0x212|3|0,0,0||",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetPointTemplates());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], want[i]);
    }
    // The default expressions read the point's own values.
    const PRM_Template *t = SOPgetPointTemplates();
    const struct {
        int parm;
        const char *exprs[3];
    } exprs[] = {{2, {"$TX", "$TY", "$TZ"}},     {4, {"$WEIGHT"}},
                 {6, {"$CR", "$CG", "$CB"}},      {8, {"$CA"}},
                 {10, {"$NX", "$NY", "$NZ"}},     {12, {"$MAPU", "$MAPV", "$MAPW"}},
                 {17, {"$TENSION"}},              {19, {"$SPRINGK"}},
                 {21, {"$VX", "$VY", "$VZ"}},     {23, {"$UPX", "$UPY", "$UPZ"}},
                 {25, {"$PSCALE"}}};
    for (const auto &e : exprs)
        for (int k = 0; k < 3 && e.exprs[k]; k++) {
            SCOPED_TRACE(std::string(t[e.parm].getToken()) + " " + e.exprs[k]);
            ASSERT_NE(t[e.parm].getDefault(k)->getString(), nullptr);
            EXPECT_STREQ(t[e.parm].getDefault(k)->getString(), e.exprs[k]);
        }
    EXPECT_EQ(t[13].getDefault(0)->getString(), nullptr); // mass: a plain 1
    // The mode menus carry export level 4, every other template 0.
    for (int i = 0; t[i].getType(); i++) {
        SCOPED_TRACE(t[i].getToken());
        const bool mode = std::string(t[i].getToken()).rfind("do", 0) == 0;
        EXPECT_EQ(t[i].getExtendedType(), mode ? 4 : 0);
    }
}

TEST_F(SOP_PointTest, ColorAddOnAGroupAtTwoFramesThenKeepRestoresWithoutRecooking)
{
    load(pointNetwork({{"obj/geo1/point1.parm",
                        "{\n    group\t( 0-4 )\n    doclr\t( 1 )\n}\n"},
                       {"obj/geo1/point1.chn",
                        "{\n    channel diffr\n    {\n      segment { length = 1 value = 0 2 "
                        "expr = linear() }\n    }\n}\n"}}));
    PointSource *src = source("src");
    ASSERT_NE(src, nullptr) << errors.str();
    src->build = tenColouredPoints;
    // The green and blue of the added colour read the input's own.
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *d = cook("point1", t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
        ASSERT_EQ(d->numPoints(), 10u);
        for (int i = 0; i < 10; i++) {
            SCOPED_TRACE(i);
            const UT_Vector3 c = pointVector(*d, "Cd", GB_ATTRIB_FLOAT, i);
            const float r = i < 5 ? 2.0f * t : (float)i / 10.0f;
            EXPECT_NEAR(c.x(), r, 1e-5);
            EXPECT_NEAR(c.y(), 0.5f, 1e-6);
            EXPECT_NEAR(c.z(), 1.0f - (float)i / 10.0f, 1e-6);
        }
    }
    const int cooks = src->cooks;
    run("opparm point1 doclr 0");
    GU_Detail *d = cook("point1", 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(src->cooks, cooks);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pointVector(*d, "Cd", GB_ATTRIB_FLOAT, i).x(), (float)i / 10.0f, 1e-6);
    }
    // No removes the colours; Keep brings them back, still without a cook
    // of the input.
    run("opparm point1 doclr 2");
    d = cook("point1", 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT), 0);
    run("opparm point1 doclr 0");
    d = cook("point1", 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(src->cooks, cooks);
    EXPECT_NEAR(pointVector(*d, "Cd", GB_ATTRIB_FLOAT, 7).z(), 0.3f, 1e-6);
}

TEST_F(SOP_PointTest, GroupChangeRestoresThePointsThatLeftIt)
{
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    group\t( 0-2 )\n}\n"}}));
    source("src")->build = tenColouredPoints;
    expression("point1", "ty", "5");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    EXPECT_FLOAT_EQ(pos(*d, 2).y(), 5.0f);
    run("opparm point1 group 3");
    d = cook("point1");
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(pos(*d, i).y(), i == 3 ? 5.0f : 0.0f);
        EXPECT_FLOAT_EQ(pos(*d, i).x(), (float)i);
    }
    run("opparm point1 group nosuchgroup");
    d = cook("point1");
    EXPECT_NE(errorsOf(sop("point1")).find("Invalid group (nosuchgroup)"), std::string::npos);
}

// An attribute the input lacks: Keep leaves the output without it, Add
// gives every point the parameter's value (1 by default, then what is set),
// and Keep after Add removes it again.
TEST_F(SOP_PointTest, ScaleKeepAndAddOnAnInputWithoutScale)
{
    load(pointNetwork());
    source("src")->build = tenColouredPoints;
    const struct {
        const char *command;
        float value; // -1: no "pscale" on the output
    } steps[] = {
        {"opparm point1 dopscale 0", -1.0f},
        {"opparm point1 dopscale 1", 1.0f},
        {"opparm point1 pscale 2.5", 2.5f},
        {"opparm point1 dopscale 0", -1.0f},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.command);
        run(step.command);
        GU_Detail *d = cook("point1");
        ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
        const int off = d->pointAttribs().getOffset("pscale", 4, GB_ATTRIB_FLOAT);
        if (step.value < 0) {
            EXPECT_LT(off, 0);
            continue;
        }
        ASSERT_GE(off, 0);
        for (int i = 0; i < 10; i++)
            EXPECT_FLOAT_EQ(*d->point((unsigned)i)->getData().floatAt(off), step.value) << i;
    }
}

TEST_F(SOP_PointTest, NewWeightMakesANurbCurveRationalAndKeepUndoesIt)
{
    load(pointNetwork({{"obj/geo1/point1.parm",
                        "{\n    group\t( 1 )\n    doweight\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        GU_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
    };
    expression("point1", "weight", "2");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    ASSERT_EQ(d->numPrimitives(), 1u);
    auto *curve = dynamic_cast<GEO_Curve *>(d->primitive(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->isRational());
    EXPECT_FLOAT_EQ(d->point(1)->getPos().w(), 2.0f);
    EXPECT_FLOAT_EQ(d->point(0)->getPos().w(), 1.0f);

    run("opparm point1 doweight 0");
    d = cook("point1");
    ASSERT_NE(d, nullptr);
    curve = dynamic_cast<GEO_Curve *>(d->primitive(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(curve->isRational());
    for (unsigned i = 0; i < d->numPoints(); i++)
        EXPECT_FLOAT_EQ(d->point(i)->getPos().w(), 1.0f);
}

// The weight is evaluated for every point whichever weight mode is on (only
// New Weight stores it): an error in its expression fails the cook also
// with Keep Weight.
TEST_F(SOP_PointTest, AWeightErrorFailsTheCookInEitherWeightMode)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        load(pointNetwork({{"obj/geo1/point1.parm",
                            "{\n    doweight\t( " + std::to_string(mode) + " )\n}\n"}}));
        source("src")->build = tenColouredPoints;
        expression("point1", "weight", "nosuchfn(1)");
        EXPECT_EQ(cook("point1"), nullptr);
        EXPECT_NE(errorsOf(sop("point1")).find("Unknown function in expression"),
                  std::string::npos)
            << errorsOf(sop("point1"));
    }
}

TEST_F(SOP_PointTest, LifeAndAgeAgainstTheReference)
{
    const float life[][2] = {{2, 4}, {6, 4}, {1, 0}, {1, 0.00001f}, {1, -2}};
    const int n = (int)(sizeof life / sizeof life[0]);
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    doclr\t( 1 )\n}\n"}}));
    source("src")->build = [&](GU_Detail &d) {
        std::vector<UT_Vector3> pts(n, UT_Vector3(0, 0, 0));
        soppointtest::addPoints(d, pts, 0);
        const float zero[2] = {0, 0};
        const int off = d.pointAttribs().addAttribute("life", 8, GB_ATTRIB_FLOAT, zero);
        for (int i = 0; i < n; i++) {
            float *f = d.point((unsigned)i)->getData().floatAt(off);
            f[0] = life[i][0];
            f[1] = life[i][1];
        }
    };
    expression("point1", "diffr", "$LIFE");
    expression("point1", "diffg", "$AGE");
    expression("point1", "diffb", "$LIFE2");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    std::ostringstream records;
    for (int i = 0; i < n; i++)
        records << "life p" << i << " " << life[i][0] << " " << life[i][1] << "\n";
    RefRows ref;
    ASSERT_TRUE(reference(records.str(), ref));
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const std::vector<double> &want = ref["p" + std::to_string(i)];
        ASSERT_EQ(want.size(), 2u);
        const UT_Vector3 c = pointVector(*d, "Cd", GB_ATTRIB_FLOAT, i);
        EXPECT_NEAR(c.x(), want[0], 1e-6);
        EXPECT_NEAR(c.y(), want[1], 1e-6);
        // Without a second input the variables ending in 2 read input 0.
        EXPECT_NEAR(c.z(), want[0], 1e-6);
    }
    // Outside a cook every variable reads 0.
    EXPECT_EQ(sop("point1")->evalVariableValue(26), 0.0f);
}

// The box variables and the attribute variables, worked by hand: three
// points (0, 0, 0), (2, 0, 1), (4, 0, 3), flat in y, with "mass", "v" and
// the integer "id" and no other attribute. A missing attribute reads its
// own value (1 for mass, drag, tension and pscale, 30 for springk, 1 for
// colour and alpha, 0 for the rest); an axis of size 0 reads BB 0.
TEST_F(SOP_PointTest, BoxAndAttributeVariablesOfThePoint)
{
    load(pointNetwork());
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {2, 0, 1}, {4, 0, 3}}, 0);
        const float one[3] = {1, 1, 1};
        const int zeroInt = 0;
        const int mass = d.pointAttribs().addAttribute("mass", 4, GB_ATTRIB_FLOAT, one);
        const int v = d.pointAttribs().addAttribute("v", 12, GB_ATTRIB_VECTOR, one);
        const int id = d.pointAttribs().addAttribute("id", 4, GB_ATTRIB_INT, &zeroInt);
        for (int i = 0; i < 3; i++) {
            GB_AttributeData &a = d.point((unsigned)i)->getData();
            *a.floatAt(mass) = 0.5f * float(i + 1);
            float *vel = a.floatAt(v);
            vel[0] = float(i);
            vel[1] = -2.0f;
            vel[2] = 7.0f;
            *a.intAt(id) = 100 + i;
        }
    };
    struct Case {
        const char *text;
        float want[3];
    } cases[] = {
        {"$BBX", {0, 0.5f, 1}},
        {"$BBY", {0, 0, 0}},
        {"$BBZ", {0, 1.0f / 3, 1}},
        {"$CEX * 100 + $CEY * 10 + $CEZ", {201.5f, 201.5f, 201.5f}},
        {"$MASS", {0.5f, 1, 1.5f}},
        {"$VX * 100 + $VY * 10 + $VZ", {-13, 87, 187}},
        {"$ID", {100, 101, 102}},
        {"$DRAG + $TENSION + $PSCALE", {3, 3, 3}},
        {"$SPRINGK", {30, 30, 30}},
        {"$CR + $CG + $CB + $CA", {4, 4, 4}},
        {"$MAPU + $MAPV + $MAPW + $DIST + $LIFE + $AGE + $UPX + $UPY + $UPZ", {0, 0, 0}},
        {"$ID2 + $MASS2", {100.5f, 102, 103.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        expression("point1", "tx", c.text);
        GU_Detail *d = cook("point1");
        ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(pos(*d, i).x(), c.want[i], 1e-5);
        }
    }
}

TEST_F(SOP_PointTest, VariablesEndingInTwoReadZeroPastTheSecondInput)
{
    load(pointNetwork({{"obj/geo1/two.init", "type = pointsrc\n"},
                       {"obj/geo1/point1.def",
                        "inputs\n{\n0\tsrc\n1\ttwo\n}\nflags = display on\nend\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                                1);
    };
    source("two")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{10, 1, 0}, {11, 2, 0}, {12, 3, 0}}, 0);
    };
    expression("point1", "tx", "$TX2");
    expression("point1", "ty", "$NPT2 + $TY2");
    expression("point1", "tz", "$PT2 + $CEX2");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    EXPECT_NE(errorsOf(sop("point1")).find("unmatched geometry"), std::string::npos);
    const float want[5][3] = {
        {10, 4, 11}, {11, 5, 12}, {12, 6, 13}, {0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(pos(*d, i).x(), want[i][0]);
        EXPECT_FLOAT_EQ(pos(*d, i).y(), want[i][1]);
        EXPECT_FLOAT_EQ(pos(*d, i).z(), want[i][2]);
    }
}

TEST_F(SOP_PointTest, EdgeDirectionsOfClosedAndOpenFaces)
{
    // The triangle's first two edges are vectors whose unit length made in
    // float differs in the last bit from the one made in double (the
    // vector normalisation the edge directions use).
    const std::vector<UT_Vector3> tri = {{0, 0, 0}, {-5.75f, 8, -8}, {-7.75f, 1.75f, -2.25f}};
    const std::vector<UT_Vector3> line = {{5, 0, 0}, {5, 0, 4}, {8, 4, 4}, {8, 4, 4.5f}};
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    doedgef\t( 1 )\n}\n"}}));
    source("src")->build = [&](GU_Detail &d) {
        soppointtest::addPoints(d, tri, 1, 1);
        soppointtest::addPoints(d, line, 1, 0);
    };
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    std::ostringstream records;
    for (const auto &face : {std::make_pair(1, &tri), std::make_pair(0, &line)}) {
        records << "edge f" << face.first << " " << face.first << " " << face.second->size();
        for (const UT_Vector3 &p : *face.second)
            records << " " << p.x() << " " << p.y() << " " << p.z();
        records << "\n";
    }
    RefRows ref;
    ASSERT_TRUE(reference(records.str(), ref));
    const std::vector<double> &closed = ref["f1"], &open = ref["f0"];
    ASSERT_EQ(closed.size(), 9u);
    ASSERT_EQ(open.size(), 12u);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const UT_Vector3 e = pointVector(*d, "edge_dir", GB_ATTRIB_VECTOR, i);
        const double *w = i < 3 ? &closed[(size_t)(3 * i)] : &open[(size_t)(3 * (i - 3))];
        EXPECT_EQ(e.x(), (float)w[0]);
        EXPECT_EQ(e.y(), (float)w[1]);
        EXPECT_EQ(e.z(), (float)w[2]);
    }
    // "edgef" came with it, at its parameter's value.
    const int off = d->pointAttribs().getOffset("edgef", 4, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    EXPECT_EQ(*d->point(0)->getData().floatAt(off), 0.0f);
}

TEST_F(SOP_PointTest, VertexColoursReachThePointsThroughTheirLastVertex)
{
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    doclr\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, 0);
        const float white[3] = {1, 1, 1};
        const int off = d.vertexAttribs().addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white);
        // Two triangles over points 0, 1, 2; point 3 is in none.
        for (int tri = 0; tri < 2; tri++) {
            auto *f = static_cast<GEO_Face *>(d.appendPrimitive(GEOPRIMPOLY));
            for (int k = 0; k < 3; k++) {
                f->appendVertex(d.point((unsigned)k));
                float *c = f->getVertex((unsigned)k).getData().floatAt(off);
                c[0] = (float)tri;
                c[1] = (float)k / 10.0f;
                c[2] = 0.25f;
            }
            f->close();
        }
    };
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const UT_Vector3 c = pointVector(*d, "Cd", GB_ATTRIB_FLOAT, i);
        if (i == 3) {
            EXPECT_EQ(c.x(), 1.0f);
            EXPECT_EQ(c.y(), 1.0f);
            EXPECT_EQ(c.z(), 1.0f);
        } else {
            EXPECT_EQ(c.x(), 1.0f); // the second triangle's vertex
            EXPECT_FLOAT_EQ(c.y(), (float)i / 10.0f);
            EXPECT_EQ(c.z(), 0.25f);
        }
    }
}

TEST_F(SOP_PointTest, NormalsForTheVariablesNeverReachTheInput)
{
    const std::vector<UT_Vector3> quad = {{0, 0, 0}, {2, 0, 1}, {2, 1, 1}, {0, 1, 0}};
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    donml\t( 1 )\n}\n"}}));
    source("src")->build = [&](GU_Detail &d) { soppointtest::addPoints(d, quad, 1); };
    expression("point1", "tx", "$TX + 0 * $NX");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    GU_Detail *in = cook("src");
    ASSERT_NE(in, nullptr);
    EXPECT_LT(in->pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR), 0);

    std::ostringstream records;
    records << "normal q 4";
    for (const UT_Vector3 &p : quad)
        records << " " << p.x() << " " << p.y() << " " << p.z();
    records << "\n";
    RefRows ref;
    ASSERT_TRUE(reference(records.str(), ref));
    const std::vector<double> &n = ref["q"];
    ASSERT_EQ(n.size(), 3u);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const UT_Vector3 got = pointVector(*d, "N", GB_ATTRIB_VECTOR, i);
        // The detail's normals follow its winding rule; the direction is
        // the polygon's plane normal either way round.
        const double dot = got.x() * n[0] + got.y() * n[1] + got.z() * n[2];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5);
        EXPECT_FLOAT_EQ(pos(*d, i).x(), quad[(size_t)i].x());
    }
}

TEST_F(SOP_PointTest, InstanceTextsStopAtTheFirstBlankAndUnusedTextsGo)
{
    load(pointNetwork(
        {{"obj/geo1/point1.parm", "{\n    group\t( 0-1 )\n    doinstance\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0);
        d.addIndexAttribute("instance", "old", GEO_POINT_DICT);
    };
    run("opparm point1 instance 'cam1 extra'");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    const GB_Attribute *a = d->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    const int off = d->pointAttribs().offsetOf(a);
    auto text = [&](int i) {
        const char *s = a->getIndexString(*d->point((unsigned)i)->getData().intAt(off));
        return std::string(s ? s : "(none)");
    };
    EXPECT_EQ(text(0), "cam1");
    EXPECT_EQ(text(1), "cam1");
    EXPECT_EQ(text(2), "old");
    EXPECT_EQ(a->getIndexSize(), 2);
    // Every point in the group: the input's text is no longer used.
    run("opparm point1 group 0-2");
    d = cook("point1");
    ASSERT_NE(d, nullptr);
    a = d->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getIndexSize(), 1);
    EXPECT_STREQ(a->getIndexString(0), "cam1");
}

namespace soppointtest {

// Stops the running cook at the first poll of the per-point edits' loop,
// counting the polls made under their label (the first is the start's own,
// which a nested operation makes when it opens).
int &editPolls()
{
    static int n = 0;
    return n;
}

void stopEditingPoints(UT_Interrupt *in, int code, const char *)
{
    const char *label = in->getActiveLabel();
    if (code == UT_INTERRUPT_POLL && label && !std::strcmp(label, "Editing Points")) {
        if (++editPolls() == 2)
            in->interrupt(0);
    }
}

} // namespace soppointtest

// One text of its own per point: every point's text enters the table in
// point order. An interrupt raised at the first poll of the per-point loop
// stops the loop there, before most points have taken the new text.
TEST_F(SOP_PointTest, PerPointTextsFillTheTableAndTheLoopPolls)
{
    static constexpr int n = 2000;
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    doinstance\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) { soppointtest::pointsAlongX(d, n); };
    run("opparm point1 instance 'pt`$PT` extra'");
    GU_Detail *d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    const GB_Attribute *a = d->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getIndexSize(), n);
    const int off = d->pointAttribs().offsetOf(a);
    for (int i : {0, 1, n / 2, n - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*d->point((unsigned)i)->getData().intAt(off), i);
        EXPECT_EQ(std::string(a->getIndexString(i)), "pt" + std::to_string(i));
    }

    // A plain text (no expression, whose evaluation would poll too): the
    // first stop comes from the loop itself.
    run("opparm point1 instance 'cam1'");
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(soppointtest::stopEditingPoints);
    soppointtest::editPolls() = 0;
    OP_Context ctx(0.0f);
    ctx.interrupt = &own;
    d = sop("point1")->getCookedGeo(ctx);
    own.setCallback(nullptr);
    EXPECT_EQ(soppointtest::editPolls(), 2);
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    a = d->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    const int cam = a->findIndexString("cam1");
    int edited = 0;
    for (int i = 0; i < n; i++)
        edited += cam >= 0 && *d->point((unsigned)i)->getData().intAt(off) == cam;
    EXPECT_GT(edited, 0);
    EXPECT_LT(edited, n / 2);
}

// A text of its own per point grows the table by one string a point:
// the grown table is asked of the memory budget as the cook adds it, and
// a refusal fails the cook with the budget's error instead of growing the
// table past the synth's memory.
TEST_F(SOP_PointTest, PerPointTextsAreAskedOfTheMemoryBudget)
{
    static constexpr int n = 20000;
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    doinstance\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) { soppointtest::pointsAlongX(d, n); };
    // A first cook with one text holds the input and its copy.
    run("opparm point1 instance 'cam1'");
    ASSERT_NE(cook("point1"), nullptr) << errorsOf(sop("point1"));
    const int64_t saved = UT_MemoryBudget::getLimit();
    // Room for a tenth of the points' strings.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() +
                              int64_t(GB_Attribute::indexTableBytes(n / 10.0)));
    run("opparm point1 instance 'pt`$PT`'");
    GU_Detail *d = cook("point1");
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(errorsOf(sop("point1")).find("Not enough memory budget"), std::string::npos)
        << errorsOf(sop("point1"));

    // With the budget back the same cook goes through.
    run("opparm point1 instance 'pt`$PT` '");
    d = cook("point1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
    const GB_Attribute *a = d->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getIndexSize(), n);
}

TEST_F(SOP_PointTest, AnUnconnectedInputFailsTheCook)
{
    load({{"obj/geo1/point1.init", "type = point\n"},
          {"obj/geo1/prim1.init", "type = primitive\n"}});
    for (const char *name : {"point1", "prim1"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(sop(name), nullptr) << errors.str();
        EXPECT_EQ(cook(name), nullptr);
        EXPECT_FALSE(errorsOf(sop(name)).empty());
        // Outside a cook the variables read 0.
        for (int id : {0, 1, 5, 18, 40, 73, 74, -1})
            EXPECT_EQ(sop(name)->evalVariableValue(id), 0.0f) << id;
    }
}

// Expressions run per point from their compiled programs between the first
// and the last point: every point, the first and last included, gets what
// the expression gives, computed here from the point's own values; an
// expression replaced between cooks, one reading more variables than a
// program has registers, and a restricted range (the weight's) are followed.
TEST_F(SOP_PointTest, PerPointExpressionsFollowTheirTextAcrossCooks)
{
    load(pointNetwork({{"obj/geo1/point1.parm", "{\n    doweight\t( 1 )\n}\n"}}));
    source("src")->build = tenColouredPoints;
    struct Case {
        const char *parm;
        const char *text;
        int axis; // of the position; 3: the weight
        double (*want)(int i);
    };
    // Point i: position (i, 0, 0), colour (i/10, 0.5, 1 - i/10), ten
    // points, the box from x 0 to 9.
    const Case cases[] = {
        {"ty", "$TY + 0.1*sin($TX)", 1,
         [](int i) { return 0.1 * std::sin(i * 0.017453292519943295); }},
        {"ty", "$CR * 4 - $CB", 1, [](int i) { return i / 10.0 * 4 - (1 - i / 10.0); }},
        {"tx", "$PT + $NPT + $TX + $TY + $TZ + $CR + $CG + $CB + $BBX + $WEIGHT", 0,
         [](int i) { return i + 10 + i + 0 + 0 + i / 10.0 + 0.5 + (1 - i / 10.0) + i / 9.0 + 1; }},
        {"tx", "$TX", 0, [](int i) { return double(i); }},
        {"weight", "$TX - 5", 3, [](int i) { return i - 5 < 0.0001 ? 0.0001 : i - 5.0; }},
        {"weight", "$CR * $CR", 3,
         [](int i) { return i == 0 ? 0.0001 : i / 10.0 * i / 10.0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        expression("point1", c.parm, c.text);
        for (float t : {0.0f, 1.0f}) {
            GU_Detail *d = cook("point1", t);
            ASSERT_NE(d, nullptr) << errorsOf(sop("point1"));
            ASSERT_EQ(d->numPoints(), 10u);
            for (int i = 0; i < 10; i++) {
                SCOPED_TRACE(i);
                const UT_Vector4 &p = d->point(unsigned(i))->getPos();
                const float got = c.axis == 3 ? p.w() : p(c.axis);
                EXPECT_NEAR(got, c.want(i), 2e-6 * (1 + std::fabs(c.want(i))));
            }
        }
    }
}
