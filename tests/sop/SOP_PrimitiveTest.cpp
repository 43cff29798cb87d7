// The primitive operator in a loaded project: transforms in all 36 orders
// against scipy's rotations, points shared by primitives moved once, a
// zero scale, primitives placed on template points, vertex shifts, closure
// and clamping, colours added on a group at two frames, the variables of
// the element, and the parameter layout.
#include "sop/SOP_Primitive.h"

#include <gtest/gtest.h>

#include <sstream>
#include <cmath>
#include <string>

#include "geo/GB_Basis.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_PrimPart.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopPointProject.h"

class SOP_PrimitiveTest : public soppointtest::PointProject {
public:
    using Members = soppointtest::Members;
    using RefRows = soppointtest::RefRows;
    // A source and "prim1" wired to it, with the extra members given.
    static Members primNetwork(const Members &extra = {})
    {
        Members m = {
            {"obj/geo1/src.init", "type = pointsrc\n"},
            {"obj/geo1/prim1.init", "type = primitive\n"},
            {"obj/geo1/prim1.def", "inputs\n{\n0\tsrc\n}\nflags = display on\nend\n"},
        };
        m.insert(m.end(), extra.begin(), extra.end());
        return m;
    }
    // Three unit quads in a row along x, one polygon each.
    static void threeQuads(GU_Detail &d)
    {
        for (int i = 0; i < 3; i++)
            soppointtest::addPoints(d,
                                    {{(float)i, 0, 0},
                                     {(float)i + 1, 0, 0},
                                     {(float)i + 1, 1, 0},
                                     {(float)i, 1, 0}},
                                    1);
    }
    // Template points whose normals all point along +z.
    static void addTemplate(GU_Detail &d, const std::vector<UT_Vector3> &pts)
    {
        soppointtest::addPoints(d, pts, 0);
        const float z[3] = {0, 0, 1};
        d.pointAttribs().addAttribute("N", 12, GB_ATTRIB_VECTOR, z);
    }
    // prim1 cooked after "opparm prim1 PARMS".
    GU_Detail *cookWith(const std::string &parms)
    {
        run("opparm prim1 " + parms);
        return cook("prim1");
    }
    // The point numbers of primitive i's vertices.
    static std::vector<int> vertexPoints(const GU_Detail &d, unsigned i)
    {
        std::vector<int> out;
        const GEO_Primitive *p = d.primitive(i);
        for (int k = 0; k < p->getVertexCount(); k++)
            out.push_back(p->getVertex((unsigned)k).getPt()->getNum());
        return out;
    }
};

TEST_F(SOP_PrimitiveTest, ParameterLayout)
{
    const std::vector<std::string> want = {
        "group|0x3|1|-||*",
        "templateGrp|0x3|1|-||*",
        "stdswitcher|0x409|5|10,8,9,2,5||",
        "doxform|0x101|1|0||",
        "dorot|0x1|1|0||off,on,match",
        "xOrd|0x1|1|0||srt,str,rst,rts,tsr,trs",
        "rOrd|0x1|1|0||xyz,xzy,yxz,yzx,zxy,zyx",
        "t|0x212|3|0,0,0||",
        "r|0x212|3|0,0,0||",
        "s|0x212|3|1,1,1||",
        "p|0x212|3|0,0,0||",
        "lookat|0x3|1|none||*",
        "upvector|0x212|3|1,1,1||",
        "doclr|0x1|1|0||off,on,remove",
        "diff|0x232|3|1,1,1||",
        "doalpha|0x1|1|0||off,on,remove",
        "alpha|0x202|1|1||",
        "docrease|0x1|1|0||off,on,remove",
        "crease|0x202|1|0||",
        "dotexture|0x1|1|0||off,on,remove",
        "texture|0x10203|1|-||",
        "pshapeu|0x101|1|0||",
        "pshapev|0x101|1|0||",
        "closeu|0x1|1|0||sameclosure,open,closesharp,closeround,unroll",
        "closev|0x1|1|0||sameclosure,open,closesharp,closeround,unroll",
        "clampu|0x1|1|0||sameclamp,clamp,unclamp",
        "clampv|0x1|1|0||sameclamp,clamp,unclamp",
        "vtxsort|0x1|1|0||samevertex,reverse,reverseu,reversev,swapuv,shift",
        "vtxuoff|0x302|1|0|s0..s50|",
        "vtxvoff|0x302|1|0|s0..s50|",
        "doweight|0x101|1|1||",
        "metaweight|0x202|1|1||",
        "doprender|0x101|1|0||",
        "prtype|0x1|1|0||sphere,circle,line,tube,capped,rounded",
        "prsize|0x202|1|0.05||",
        "prblur|0x202|1|0.0333333||",
        "prsphere|0x101|1|1||",
    };
    const std::vector<std::string> got =
        soppacktest::describeAll(SOPgetPrimitiveTemplates());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], want[i]);
    }
    const PRM_Template *t = SOPgetPrimitiveTemplates();
    const struct {
        int parm;
        const char *exprs[3];
    } exprs[] = {{10, {"$CEX", "$CEY", "$CEZ"}}, {12, {"$NX", "$NY", "$NZ"}},
                 {14, {"$CR", "$CG", "$CB"}},    {16, {"$CA"}},
                 {18, {"$CREASE"}},              {31, {"$WEIGHT"}},
                 {35, {"1/$FPS"}}};
    for (const auto &e : exprs)
        for (int k = 0; k < 3 && e.exprs[k]; k++) {
            SCOPED_TRACE(std::string(t[e.parm].getToken()) + " " + e.exprs[k]);
            ASSERT_NE(t[e.parm].getDefault(k)->getString(), nullptr);
            EXPECT_STREQ(t[e.parm].getDefault(k)->getString(), e.exprs[k]);
        }
}

TEST_F(SOP_PrimitiveTest, AllThirtySixOrdersAgainstScipyRotations)
{
    const std::vector<UT_Vector3> tri = {{1, 0, 0}, {0, 2, 0}, {0.5f, 0.5f, 3}};
    load(primNetwork({{"obj/geo1/prim1.parm",
                       "{\n    doxform\t( 1 )\n    t\t( 1 -2 0.5 )\n    r\t( 30 -45 60 )\n"
                       "    s\t( 2 0.5 1.5 )\n}\n"}}));
    source("src")->build = [&](GU_Detail &d) { soppointtest::addPoints(d, tri, 1); };
    expression("prim1", "px", "0.25");
    expression("prim1", "py", "-1");
    expression("prim1", "pz", "2");
    std::ostringstream records;
    std::vector<std::vector<UT_Vector3>> got;
    for (int x = 0; x < 6; x++)
        for (int r = 0; r < 6; r++) {
            run("opparm prim1 xOrd " + std::to_string(x) + " rOrd " + std::to_string(r));
            GU_Detail *d = cook("prim1");
            ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
            got.push_back({pos(*d, 0), pos(*d, 1), pos(*d, 2)});
            for (int k = 0; k < 3; k++)
                records << "xform o" << x << r << k << " " << x << " " << r
                        << " 1 -2 0.5 30 -45 60 2 0.5 1.5 0.25 -1 2 " << tri[(size_t)k].x()
                        << " " << tri[(size_t)k].y() << " " << tri[(size_t)k].z() << "\n";
        }
    RefRows ref;
    ASSERT_TRUE(reference(records.str(), ref));
    for (int x = 0; x < 6; x++)
        for (int r = 0; r < 6; r++)
            for (int k = 0; k < 3; k++) {
                SCOPED_TRACE(std::to_string(x) + " " + std::to_string(r) + " " +
                             std::to_string(k));
                const std::vector<double> &w =
                    ref["o" + std::to_string(x) + std::to_string(r) + std::to_string(k)];
                ASSERT_EQ(w.size(), 3u);
                const UT_Vector3 &g = got[(size_t)(x * 6 + r)][(size_t)k];
                EXPECT_NEAR(g.x(), w[0], 2e-5);
                EXPECT_NEAR(g.y(), w[1], 2e-5);
                EXPECT_NEAR(g.z(), w[2], 2e-5);
            }
}

TEST_F(SOP_PrimitiveTest, SharedPointsMoveOnceAndAZeroScaleBecomesTheFloor)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    doxform\t( 1 )\n    t\t( 1 0 0 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0);
        const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (const auto &t : tris) {
            auto *f = static_cast<GEO_Face *>(d.appendPrimitive(GEOPRIMPOLY));
            for (int k : t)
                f->appendVertex(d.point((unsigned)k));
            f->close();
        }
    };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    const float x0[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(pos(*d, i).x(), x0[i] + 1.0f) << i;

    // Scale (0, 1, 1) about the pivot x = 0.5 keeps a sliver 1e-5 wide.
    run("opparm prim1 t 0 0 0 s 0 1 1");
    expression("prim1", "px", "0.5");
    d = cook("prim1");
    ASSERT_NE(d, nullptr);
    std::ostringstream records;
    records << "xform z 0 0 0 0 0 0 0 0 0 1 1 0.5 0 0 1 0 0\n";
    RefRows ref;
    ASSERT_TRUE(reference(records.str(), ref));
    ASSERT_EQ(ref["z"].size(), 3u);
    EXPECT_NEAR(pos(*d, 1).x(), ref["z"][0], 1e-7);
    EXPECT_NEAR(pos(*d, 1).x(), 0.5 + 0.5e-5, 1e-7);
}

// The default pivot is the centroid of each primitive as it stands when
// its turn comes. Scale 2 on triangles (0,0) (1,0) (0,1) and (1,0) (1,1)
// (0,1): the first scales about (1/3, 1/3), moving (1,0) to (5/3, -1/3)
// and (0,1) to (-1/3, 5/3); the second's centroid is then (7/9, 7/9), so
// its own point (1,1) lands on 7/9 + 2 (1 - 7/9) = 11/9 in x and y (about
// the input's centroid (2/3, 2/3) it would land on 4/3).
TEST_F(SOP_PrimitiveTest, TheDefaultPivotIsTheCentroidAsItStands)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    doxform\t( 1 )\n    s\t( 2 2 2 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0);
        const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (const auto &t : tris) {
            auto *f = static_cast<GEO_Face *>(d.appendPrimitive(GEOPRIMPOLY));
            for (int k : t)
                f->appendVertex(d.point((unsigned)k));
            f->close();
        }
    };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    const float want[4][2] = {
        {-1.0f / 3, -1.0f / 3}, {5.0f / 3, -1.0f / 3}, {-1.0f / 3, 5.0f / 3}, {11.0f / 9, 11.0f / 9}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pos(*d, i).x(), want[i][0], 1e-5);
        EXPECT_NEAR(pos(*d, i).y(), want[i][1], 1e-5);
    }
}

TEST_F(SOP_PrimitiveTest, RotateToTemplatePlacesThreeOfFivePrimitives)
{
    load(primNetwork({{"obj/geo1/tpl.init", "type = pointsrc\n"},
                      {"obj/geo1/prim1.def",
                       "inputs\n{\n0\tsrc\n1\ttpl\n}\nflags = display on\nend\n"},
                      {"obj/geo1/prim1.parm", "{\n    doxform\t( 1 )\n    dorot\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        for (int i = 0; i < 5; i++)
            soppointtest::addPoints(
                d, {{(float)i, 0, 0}, {(float)i + 1, 0, 0}, {(float)i, 1, 0}}, 1);
    };
    const UT_Vector3 targets[3] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    source("tpl")->build = [&](GU_Detail &d) {
        addTemplate(d, {targets[0], targets[1], targets[2]});
    };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    for (unsigned i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const UT_Vector3 c = d->primitive(i)->baryCenter();
        const UT_Vector3 want =
            i < 3 ? targets[i] : UT_Vector3((float)i + 1.0f / 3.0f, 1.0f / 3.0f, 0.0f);
        EXPECT_NEAR(c.x(), want.x(), 1e-5);
        EXPECT_NEAR(c.y(), want.y(), 1e-5);
        EXPECT_NEAR(c.z(), want.z(), 1e-5);
    }
    // Neither the template's groups nor its normals reach the template.
    GU_Detail *tpl = cook("tpl");
    ASSERT_NE(tpl, nullptr);
    run("opparm prim1 templateGrp 0-1");
    source("tpl")->build = [&](GU_Detail &g) {
        soppointtest::addPoints(g, {targets[0], targets[1], targets[2]}, 0);
    };
    source("tpl")->touch();
    d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    tpl = cook("tpl");
    EXPECT_LT(tpl->pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR), 0);
    EXPECT_EQ(tpl->pointGroups().head(), nullptr);
    // Two template points: primitive 2 stays where it was.
    EXPECT_NEAR(d->primitive(2)->baryCenter().x(), 2.0f + 1.0f / 3.0f, 1e-5);
    EXPECT_NEAR(d->primitive(1)->baryCenter().y(), 10.0f, 1e-5);
}

TEST_F(SOP_PrimitiveTest, VertexShiftAndReverse)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    vtxsort\t( 5 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1);
    };
    const struct {
        const char *parms;
        std::vector<int> want;
    } cases[] = {
        {"vtxuoff 1", {3, 0, 1, 2}},
        {"vtxuoff 5", {3, 0, 1, 2}},
        {"vtxuoff -1", {1, 2, 3, 0}},
        {"vtxuoff 0", {0, 1, 2, 3}},
        {"vtxsort 1", {0, 3, 2, 1}}, // the first vertex stays first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        GU_Detail *d = cookWith(c.parms);
        ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
        EXPECT_EQ(vertexPoints(*d, 0), c.want);
    }
}

TEST_F(SOP_PrimitiveTest, ClosureAndClamping)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    closeu\t( 2 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, 0);
        GU_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
    };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    EXPECT_TRUE(static_cast<GEO_Face *>(d->primitive(0))->isClosed());
    EXPECT_TRUE(static_cast<GEO_Face *>(d->primitive(1))->isClosed());

    // Close V leaves faces alone; Clamp on an end-interpolated curve does
    // nothing; Unclamp without preserving flips the basis, points kept.
    run("opparm prim1 closeu 0 closev 2 clampu 1");
    d = cook("prim1");
    EXPECT_FALSE(static_cast<GEO_Face *>(d->primitive(0))->isClosed());
    auto *curve = static_cast<GEO_PrimNURBCurve *>(d->primitive(1));
    EXPECT_EQ(curve->getEndInterpolation(), 1);
    EXPECT_EQ(curve->getVertexCount(), 5);
    run("opparm prim1 clampu 2");
    d = cook("prim1");
    curve = static_cast<GEO_PrimNURBCurve *>(d->primitive(1));
    EXPECT_EQ(curve->getEndInterpolation(), 0);
    EXPECT_EQ(curve->getVertexCount(), 5);
}

// Open with Preserve Shape U keeps the traced shape of a closed spline
// curve: the opened curve still ends where it starts. Without it the curve
// loses its closing span.
TEST_F(SOP_PrimitiveTest, OpenKeepsTheShapeOfSplineCurvesWhenAsked)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    closeu\t( 1 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        const std::vector<UT_Vector3> ring = {{2, 0, 0},   {1, 2, 0},  {-1, 2, 0},
                                              {-2, 0, 0},  {-1, -2, 0}, {1, -2, 0}};
        for (unsigned type : {GEOPRIMNURBCURVE, GEOPRIMBEZCURVE}) {
            GEO_Face *curve =
                type == GEOPRIMNURBCURVE
                    ? static_cast<GEO_Face *>(GU_PrimNURBCurve::build(&d, 6, 4, 1, 1, 1))
                    : static_cast<GEO_Face *>(GU_PrimBezierCurve::build(&d, 6, 4, 1, 1));
            ASSERT_NE(curve, nullptr);
            for (unsigned i = 0; i < 6; i++) {
                const UT_Vector3 &p = ring[i];
                curve->getVertex(i).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
            }
        }
    };
    auto gap = [](const GEO_Face &f) {
        UT_Vector4 a, b;
        EXPECT_EQ(f.evaluateAt(f.unitToReal(0.0f), a), 0);
        EXPECT_EQ(f.evaluateAt(f.unitToReal(1.0f), b), 0);
        const UT_Vector4 d = b - a;
        return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
    };
    for (int preserve : {1, 0}) {
        SCOPED_TRACE(preserve);
        run("opparm prim1 pshapeu " + std::to_string(preserve));
        GU_Detail *d = cook("prim1");
        ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
        ASSERT_EQ(d->numPrimitives(), 2u);
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            const auto *f = static_cast<const GEO_Face *>(d->primitive(i));
            EXPECT_FALSE(f->isClosed());
            if (preserve)
                EXPECT_LT(gap(*f), 1e-4f);
            else
                EXPECT_GT(gap(*f), 0.5f);
        }
    }
}

TEST_F(SOP_PrimitiveTest, ColorAddOnAGroupAtTwoFramesReadsTheElement)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    doclr\t( 1 )\n}\n"},
                      {"obj/geo1/prim1.chn",
                       "{\n    channel diffr\n    {\n      segment { length = 1 value = 0 4 "
                       "expr = linear() }\n    }\n}\n"}}));
    source("src")->build = threeQuads;
    run("opparm prim1 group '0 2'");
    expression("prim1", "diffg", "$CEX");
    expression("prim1", "diffb", "$NVTX + $PR + $NPR");
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *d = cook("prim1", t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
        const int off = d->primitiveAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
        ASSERT_GE(off, 0);
        for (unsigned i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            const float *c = d->primitive(i)->getData().floatAt(off);
            if (i == 1) {
                EXPECT_EQ(c[0], 1.0f);
                EXPECT_EQ(c[1], 1.0f);
                EXPECT_EQ(c[2], 1.0f);
            } else {
                EXPECT_NEAR(c[0], 4.0f * t, 1e-5);
                EXPECT_NEAR(c[1], (float)i + 0.5f, 1e-6);
                EXPECT_EQ(c[2], 4.0f + (float)i + 3.0f);
            }
        }
    }
    run("opparm prim1 group nosuchgroup");
    cook("prim1");
    EXPECT_NE(errorsOf(sop("prim1")).find("Invalid group (nosuchgroup)"), std::string::npos);
}

// The element variables over three unit quads in a row (x from 0 to 3),
// worked by hand: the point box centre is (1.5, 0.5, 0), so the directions
// are -x, none (a zero vector stays zero) and +x; the first vertex of quad
// i is point 4i; without "Alpha" and "creaseweight" the input gives 1 and
// 0; polygons weigh 2; the normal is along z.
TEST_F(SOP_PrimitiveTest, ElementVariablesOfThreeQuads)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    doclr\t( 1 )\n    doalpha\t( 1 )\n}\n"}}));
    source("src")->build = threeQuads;
    expression("prim1", "diffr", "$DX");
    expression("prim1", "diffg", "$PT");
    expression("prim1", "diffb", "$CA + $CREASE * 10 + $WEIGHT * 100 + $CR * 1000");
    expression("prim1", "alpha", "$NZ * $NZ + $NX + $NY + $DY + $DZ + $CEZ");
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    const int cd = d->primitiveAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
    const int alpha = d->primitiveAttribs().getOffset("Alpha", 4, GB_ATTRIB_FLOAT);
    ASSERT_GE(cd, 0);
    ASSERT_GE(alpha, 0);
    const float want[3][3] = {{-1, 0, 1201}, {0, 4, 1201}, {1, 8, 1201}};
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const float *c = d->primitive(i)->getData().floatAt(cd);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c[k], want[i][k], 1e-5) << k;
        EXPECT_NEAR(d->primitive(i)->getData().floatAt(alpha)[0], 1.0f, 1e-5);
    }
}

// A bilinear NURB surface over U 0 .. 3 and V 0 .. 1 with one triangle as
// its trim profile.
static void primTrimmedSurface(GU_Detail &d, const float corners[3][2])
{
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(2, 4);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 4; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), 0, 1));
            (*s)(r, c).setPt(p);
        }
    s->setUBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 2, 3, 3}.data(), 6, 2));
    s->setVBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
    GD_PrimPoly *tri = GD_PrimPoly::build(s->profiles(1), 3, 1, 1);
    for (int k = 0; k < 3; k++)
        tri->getPoint(k)->setPos(UT_Vector3(corners[k][0], corners[k][1], 1));
}

TEST_F(SOP_PrimitiveTest, ATrimProfileMovesInTheParameterPlane)
{
    load(primNetwork({{"obj/geo1/prim1.parm",
                       "{\n    doxform\t( 1 )\n    t\t( 0.25 0.5 7 )\n    vtxsort\t( 5 )\n"
                       "    vtxuoff\t( 1 )\n}\n"}}));
    const float corners[3][2] = {{0.5f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
    source("src")->build = [&](GU_Detail &d) { primTrimmedSurface(d, corners); };
    run("opparm prim1 group 0.0");
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    auto *s = dynamic_cast<GEO_SplineSurface *>(d->primitive(0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getProfiles(), nullptr);
    const GEO_Profiles *p = s->getProfiles();
    ASSERT_EQ(p->numPoints(), 3u);
    for (unsigned k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(p->getProfilePoint(k).x(), corners[k][0] + 0.25f, 1e-6);
        EXPECT_NEAR(p->getProfilePoint(k).y(), corners[k][1] + 0.5f, 1e-6);
    }
    // The surface itself stays; the profile's vertices shifted by one.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(pos(*d, i).z(), 0.0f) << i;
    const auto *face = dynamic_cast<const GD_Face *>(p->basePrimitive(0));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getVertex(0)->getPt()->getNum(), 2);
    // The input's profile is as its cook made it.
    GU_Detail *in = cook("src");
    ASSERT_NE(in, nullptr);
    auto *inSurface = dynamic_cast<GEO_SplineSurface *>(in->primitive(0));
    ASSERT_NE(inSurface, nullptr);
    EXPECT_NEAR(inSurface->getProfiles()->getProfilePoint(0).x(), 0.5f, 1e-6);
}

// A profile turns and scales about the pivot in the plane of its surface's
// parameters, in the order of the transform menu (0: scale, rotate,
// translate), then opens and reverses its vertices. By hand, with pivot
// (0.5, 0.5), scale (2, 1), a quarter turn and translate (0.25, 0.5), a
// corner q goes to ((q - p) S R) + p + t, where (x, y) R = (-y, x):
//   (0.5, 0.1) -> (1.15, 1.0), (0.9, 0.9) -> (0.35, 1.8),
//   (0.1, 0.9) -> (0.35, 0.2).
// Opening the closed triangle and reversing it gives the vertex order of
// points 2, 1, 0.
TEST_F(SOP_PrimitiveTest, ATrimProfileTurnsScalesOpensAndReverses)
{
    load(primNetwork({{"obj/geo1/prim1.parm",
                       "{\n    doxform\t( 1 )\n    t\t( 0.25 0.5 7 )\n    r\t( 30 40 90 )\n"
                       "    s\t( 2 1 5 )\n    p\t( 0.5 0.5 9 )\n    closeu\t( 1 )\n"
                       "    vtxsort\t( 1 )\n}\n"}}));
    const float corners[3][2] = {{0.5f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
    source("src")->build = [&](GU_Detail &d) { primTrimmedSurface(d, corners); };
    run("opparm prim1 group 0.0");
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    auto *s = dynamic_cast<GEO_SplineSurface *>(d->primitive(0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getProfiles(), nullptr);
    const GEO_Profiles *p = s->getProfiles();
    ASSERT_EQ(p->numPoints(), 3u);
    const float want[3][2] = {{1.15f, 1.0f}, {0.35f, 1.8f}, {0.35f, 0.2f}};
    for (unsigned k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(p->getProfilePoint(k).x(), want[k][0], 1e-5);
        EXPECT_NEAR(p->getProfilePoint(k).y(), want[k][1], 1e-5);
    }
    const auto *face = dynamic_cast<const GD_Face *>(p->basePrimitive(0));
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->isClosed());
    ASSERT_EQ(face->getVertexCount(), 3);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(face->getVertex(unsigned(k))->getPt()->getNum(), 2 - k) << k;
}

// The variables of a trim profile: its number and the count of its
// surface's profiles, no vertices of its own to count, the values of no
// attributes (colour and alpha 1, crease 0, weight 2), and its centroid
// and direction in the profile container. A profile's centroid is
// (mean x, mean y, 0) while the container's point box takes each point as
// (x, y, w), so with w = 1 the direction leans towards -z. numpy, from the
// triangle (0.5, 0.1), (0.9, 0.9), (0.1, 0.9):
//   centroid (0.5, 0.633333, 0), box centre (0.5, 0.5, 1),
//   direction (0, 0.13216372, -0.9912279).
TEST_F(SOP_PrimitiveTest, AProfileEntryReadsItsOwnVariables)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    doxform\t( 1 )\n}\n"}}));
    const float corners[3][2] = {{0.5f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
    source("src")->build = [&](GU_Detail &d) { primTrimmedSurface(d, corners); };
    run("opparm prim1 group 0.0");
    const struct {
        const char *tx, *ty;
        float x, y; // the move along x and y
    } cases[] = {
        {"$PR + $NPR * 10 + $NVTX * 100 + $PT * 1000", "$CR + $CG * 10 + $CB * 100 + $CA * 1000",
         10, 1111},
        {"$CREASE + $WEIGHT * 10", "$CEX + $CEY * 10 + $CEZ * 100", 20, 0.5f + 6.333333f},
        {"$DX", "$DY", 0, 0.13216372f},
        {"0", "$DZ", 0, -0.9912279f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tx) + " | " + c.ty);
        expression("prim1", "tx", c.tx);
        expression("prim1", "ty", c.ty);
        GU_Detail *d = cook("prim1");
        ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
        auto *s = dynamic_cast<GEO_SplineSurface *>(d->primitive(0));
        ASSERT_NE(s, nullptr);
        const GEO_Profiles *p = s->getProfiles();
        ASSERT_NE(p, nullptr);
        for (unsigned k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(p->getProfilePoint(k).x(), corners[k][0] + c.x, 1e-4);
            EXPECT_NEAR(p->getProfilePoint(k).y(), corners[k][1] + c.y, 1e-4);
        }
    }
}

TEST_F(SOP_PrimitiveTest, MetaballWeightsAndParticleRenderSettings)
{
    load(primNetwork({{"obj/geo1/prim1.parm",
                       "{\n    doprender\t( 1 )\n    prtype\t( 3 )\n    prsphere\t( 0 )\n"
                       "    prsize\t( 0.2 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        GU_MetaBallParms parms;
        parms.gdp = &d;
        parms.weight = 3.0f;
        GU_PrimMetaBall::build(parms, "wyvill");
        auto *part = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
        part->appendParticle(d.appendPoint());
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
    };
    // $WEIGHT is the metaball's own weight (2 for other primitives).
    expression("prim1", "metaweight", "$WEIGHT * 2");
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    ASSERT_EQ(d->numPrimitives(), 3u);
    ASSERT_NE(d->primitive(0)->castToMetaPrim(), nullptr);
    EXPECT_FLOAT_EQ(d->primitive(0)->castToMetaPrim()->getWeight(), 6.0f);
    const GEO_PartRender &r =
        static_cast<GEO_PrimPart *>(d->primitive(1))->getRenderAttribs();
    EXPECT_EQ(r.type, 3);
    EXPECT_FLOAT_EQ(r.size, 0.2f);
    EXPECT_NE(r.flags & GEO_PART_FLAG_FIRST, 0u);
    EXPECT_EQ(r.flags & GEO_PART_FLAG_SECOND, 0u);
    // Without Meta-surface Weight the weight stays.
    run("opparm prim1 doweight 0");
    d = cook("prim1");
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->primitive(0)->castToMetaPrim()->getWeight(), 3.0f);
}

TEST_F(SOP_PrimitiveTest, MatchNormalsTurnsAPolygonOntoZBeforePlacingIt)
{
    load(primNetwork({{"obj/geo1/tpl.init", "type = pointsrc\n"},
                      {"obj/geo1/prim1.def",
                       "inputs\n{\n0\tsrc\n1\ttpl\n}\nflags = display on\nend\n"},
                      {"obj/geo1/prim1.parm", "{\n    doxform\t( 1 )\n    dorot\t( 2 )\n}\n"}}));
    // A square standing in the XZ plane (normal along y).
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 1);
    };
    source("tpl")->build = [](GU_Detail &d) { addTemplate(d, {{3, 4, 5}}); };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    const UT_Vector3 c = d->primitive(0)->baryCenter();
    EXPECT_NEAR(c.x(), 3.0f, 1e-5);
    EXPECT_NEAR(c.y(), 4.0f, 1e-5);
    EXPECT_NEAR(c.z(), 5.0f, 1e-5);
    // Flat in z now, still a unit square.
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(pos(*d, i).z(), 5.0f, 1e-5) << i;
    const UT_Vector3 a = pos(*d, 0), b = pos(*d, 1);
    EXPECT_NEAR((a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y()), 1.0,
                1e-5);
}

// Match Normals on a mesh turns the surface normal at its parametric middle
// onto +z. Three quads side by side, the middle one flat and the outer two
// rising with x: that normal is the blend of the corner normals of the
// middle quad, tilted by 22.5 degrees and not of unit length; the mesh's
// overall normal is tilted by another angle (atan 2/3). After the cook the
// middle normal points along +z and the pivot sits on the template point.
TEST_F(SOP_PrimitiveTest, MatchNormalsTurnsTheMeshNormalAtItsMiddleOntoZ)
{
    load(primNetwork({{"obj/geo1/tpl.init", "type = pointsrc\n"},
                      {"obj/geo1/prim1.def",
                       "inputs\n{\n0\tsrc\n1\ttpl\n}\nflags = display on\nend\n"},
                      {"obj/geo1/prim1.parm", "{\n    doxform\t( 1 )\n    dorot\t( 2 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 2, 4, 4, 0, 0, 1);
        const float z[4] = {-1, 0, 0, 1};
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 4; c++)
                mesh->getVertex(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), z[c], 1));
    };
    source("tpl")->build = [](GU_Detail &d) { addTemplate(d, {{3, 4, 5}}); };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
    ASSERT_NE(mesh, nullptr);
    UT_Vector3 n;
    ASSERT_EQ(mesh->evaluateNormal(n, 0.5f, 0.5f), 0);
    const float len = std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
    ASSERT_GT(len, 0.0f);
    EXPECT_NEAR(n.x() / len, 0.0f, 1e-5);
    EXPECT_NEAR(n.y() / len, 0.0f, 1e-5);
    EXPECT_NEAR(n.z() / len, 1.0f, 1e-5);
    const UT_Vector3 c = mesh->baryCenter();
    EXPECT_NEAR(c.x(), 3.0f, 1e-5);
    EXPECT_NEAR(c.y(), 4.0f, 1e-5);
    EXPECT_NEAR(c.z(), 5.0f, 1e-5);
}

// The lookat rotation turns each primitive about its pivot p towards the
// object; with Translate t it is built looking from the moved pivot p + t
// and applied before the translation: a vertex q lands on (q - p) L + p + t.
TEST_F(SOP_PrimitiveTest, LookatTurnsEachPrimitiveTowardsAnObject)
{
    load(primNetwork(
        {{"obj/target.init", "type = null\n"},
         {"obj/target.parm", "{\n    t\t( 10 2 0 )\n}\n"},
         {"obj/geo1/prim1.parm",
          "{\n    doxform\t( 1 )\n    lookat\t( target )\n    upvector\t( 0 1 0 )\n}\n"}}));
    const std::vector<UT_Vector3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}};
    source("src")->build = [&](GU_Detail &d) { soppointtest::addPoints(d, tri, 1); };
    const UT_Vector3 c((0 + 1 + 0) / 3.0f, (0 + 0 + 1) / 3.0f, 0.5f / 3.0f);
    RefRows ref;
    for (float tz : {0.0f, 5.0f}) {
        SCOPED_TRACE(tz);
        run("opparm prim1 t 0 0 " + std::to_string(tz));
        GU_Detail *d = cook("prim1");
        ASSERT_NE(d, nullptr) << errorsOf(sop("prim1")) << errors.str();
        std::ostringstream records;
        for (int k = 0; k < 3; k++)
            records << "lookat l" << k << " " << c.x() << " " << c.y() << " " << c.z() + tz
                    << " 10 2 0 0 1 0 " << tri[(size_t)k].x() << " " << tri[(size_t)k].y()
                    << " " << tri[(size_t)k].z() + tz << "\n";
        ref.clear();
        ASSERT_TRUE(reference(records.str(), ref));
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            const std::vector<double> &w = ref["l" + std::to_string(k)];
            ASSERT_EQ(w.size(), 3u);
            EXPECT_NEAR(pos(*d, k).x(), w[0], 1e-5);
            EXPECT_NEAR(pos(*d, k).y(), w[1], 1e-5);
            EXPECT_NEAR(pos(*d, k).z(), w[2], 1e-5);
        }
    }
    // The menu offers "none", a separator, then the objects.
    {
        const PRM_ChoiceList *menu = SOPgetPrimitiveTemplates()[11].getChoiceListPtr();
        ASSERT_NE(menu, nullptr);
        PRM_Name *items = nullptr;
        menu->getChoiceNames(items, sop("prim1"));
        ASSERT_NE(items, nullptr);
        std::vector<std::string> tokens;
        for (int i = 0; i < 8 && items[i].getToken(); i++)
            tokens.push_back(items[i].getToken());
        EXPECT_EQ(tokens, (std::vector<std::string>{"none", "_separator_", "geo1", "target"}));
        EXPECT_STREQ(items[0].getLabel(), "none");
    }
    // Moving the object cooks the operator again.
    run("opparm /obj/target t 0 2 10");
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr);
    EXPECT_GT(std::fabs(pos(*d, 1).x() - ref["l1"][0]), 1e-3);
}

// The vertex-order and closure rows on a mesh of two rows and three
// columns whose points are numbered row by row: worked by hand, the
// column and row shifts moving the last column or row to the front as a
// face's shift does.
TEST_F(SOP_PrimitiveTest, HullVertexOrderAndClosureRows)
{
    load(primNetwork());
    source("src")->build = [](GU_Detail &d) {
        ASSERT_NE(GU_PrimMesh::build(&d, 2, 3, GEO_HULL_QUAD, 0, 0, 1), nullptr);
    };
    const struct {
        const char *parms;
        std::vector<int> want;
        int wrapU, wrapV;
    } cases[] = {
        {"vtxsort 2", {2, 1, 0, 5, 4, 3}, 0, 0},
        {"vtxsort 3", {3, 4, 5, 0, 1, 2}, 0, 0},
        {"vtxsort 4", {0, 3, 1, 4, 2, 5}, 0, 0},
        {"vtxsort 5 vtxuoff 1 vtxvoff 0", {2, 0, 1, 5, 3, 4}, 0, 0},
        {"vtxsort 5 vtxuoff 0 vtxvoff 1", {3, 4, 5, 0, 1, 2}, 0, 0},
        {"vtxsort 5 vtxuoff -1 vtxvoff 3", {4, 5, 3, 1, 2, 0}, 0, 0},
        {"vtxsort 0 closeu 2", {0, 1, 2, 3, 4, 5}, 1, 0},
        {"closeu 0 closev 3", {0, 1, 2, 3, 4, 5}, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        GU_Detail *d = cookWith(c.parms);
        ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
        EXPECT_EQ(vertexPoints(*d, 0), c.want);
        const auto *hull = static_cast<const GEO_Hull *>(d->primitive(0));
        EXPECT_EQ(hull->isWrappedU() != 0, c.wrapU != 0);
        EXPECT_EQ(hull->isWrappedV() != 0, c.wrapV != 0);
    }
}

// Rotate to Template applies the operator's own transform about the pivot
// before the instance: X = M T(-p) I, so with the template normal along +z
// a vertex q lands on T + t + s (q - c) for the centroid c. Match Normals
// turns the primitive's normal onto +z, so the placed square faces +z.
TEST_F(SOP_PrimitiveTest, TemplatePlacementAppliesTheTransformFirst)
{
    load(primNetwork({{"obj/geo1/tpl.init", "type = pointsrc\n"},
                      {"obj/geo1/prim1.def",
                       "inputs\n{\n0\tsrc\n1\ttpl\n}\nflags = display on\nend\n"},
                      {"obj/geo1/prim1.parm",
                       "{\n    doxform\t( 1 )\n    dorot\t( 1 )\n    t\t( 1 0 0 )\n"
                       "    s\t( 2 2 2 )\n}\n"}}));
    const std::vector<UT_Vector3> sq = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    source("src")->build = [&](GU_Detail &d) { soppointtest::addPoints(d, sq, 1); };
    source("tpl")->build = [](GU_Detail &d) { addTemplate(d, {{10, 0, 0}}); };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    const UT_Vector3 c(0.5f, 0, 0.5f);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const UT_Vector3 &q = sq[(size_t)i];
        EXPECT_NEAR(pos(*d, i).x(), 11 + 2 * (q.x() - c.x()), 1e-5);
        EXPECT_NEAR(pos(*d, i).y(), 0 + 2 * (q.y() - c.y()), 1e-5);
        EXPECT_NEAR(pos(*d, i).z(), 0 + 2 * (q.z() - c.z()), 1e-5);
    }
    // Match Normals: the normal of the input square turned onto +z.
    run("opparm prim1 dorot 2 t 0 0 0 s 1 1 1");
    d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    const UT_Vector3 n = d->primitive(0)->computeNormal();
    EXPECT_NEAR(n.x(), 0, 1e-5);
    EXPECT_NEAR(n.y(), 0, 1e-5);
    EXPECT_NEAR(n.z(), 1, 1e-5);
}

// The Keep/Add/No menus on a fresh copy of the input. Input 0 carries
// "texturemap" (quad 0 "a.pic", quad 1 "b.pic", quad 2 no text) and no
// "Alpha". Add writes the group's quads only; the others keep their input
// text (or the -1 of new primitives, or alpha 1); No removes the attribute.
TEST_F(SOP_PrimitiveTest, KeepAddAndNoOnTextureAndAlpha)
{
    load(primNetwork({{"obj/geo1/prim1.parm", "{\n    doalpha\t( 0 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        threeQuads(d);
        const int none = -1;
        GEO_PrimAttribDict &attrs = d.primitiveAttribs();
        attrs.addAttribute("texturemap", 4, GB_ATTRIB_INDEX, &none);
        GB_Attribute *tex = attrs.find("texturemap", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(tex, nullptr);
        // "b.pic" first in the table, so the indices are not the quad order.
        const int b = tex->addIndexString("b.pic"), a = tex->addIndexString("a.pic");
        const int off = attrs.getOffset("texturemap", 4, GB_ATTRIB_INDEX);
        *d.primitive(0)->getData().intAt(off) = a;
        *d.primitive(1)->getData().intAt(off) = b;
    };
    const char *const noTex = nullptr;
    const struct {
        const char *parms;
        const char *texts[3]; // nullptr: no text; all three unused when !hasTexture
        bool hasTexture;
        float alpha[3]; // negative: no Alpha attribute
    } cases[] = {
        {"dotexture 0 doalpha 0", {"a.pic", "b.pic", noTex}, true, {-1, -1, -1}},
        {"dotexture 1 texture c.pic group 1", {"a.pic", "c.pic", noTex}, true, {-1, -1, -1}},
        {"dotexture 1 texture b.pic group ''", {"b.pic", "b.pic", "b.pic"}, true, {-1, -1, -1}},
        {"dotexture 0 doalpha 1 group '0 2'", {"a.pic", "b.pic", noTex}, true, {0.25f, 1, 0.25f}},
        // Removing "texturemap" moves the attributes stored after it: the
        // alpha written must land in "Alpha", not where it was before.
        {"dotexture 2 doalpha 1 group '0 2'", {}, false, {0.25f, 1, 0.25f}},
    };
    // The alpha default is the expression "$CA"; a channel replaces it.
    expression("prim1", "alpha", "0.25");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm prim1 dotexture 0 doalpha 0 group ''");
        GU_Detail *d = cookWith(c.parms);
        ASSERT_NE(d, nullptr);
        const GEO_PrimAttribDict &attrs = d->primitiveAttribs();
        const GB_Attribute *tex = attrs.find("texturemap", 4, GB_ATTRIB_INDEX);
        EXPECT_EQ(tex != nullptr, c.hasTexture);
        const int toff = attrs.getOffset("texturemap", 4, GB_ATTRIB_INDEX);
        const int aoff = attrs.getOffset("Alpha", 4, GB_ATTRIB_FLOAT);
        EXPECT_EQ(aoff >= 0, c.alpha[0] >= 0);
        for (unsigned i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            if (tex) {
                const char *s = tex->getIndexString(*d->primitive(i)->getData().intAt(toff));
                if (c.texts[i]) {
                    EXPECT_STREQ(s, c.texts[i]);
                } else {
                    EXPECT_EQ(s, nullptr);
                }
            }
            if (aoff >= 0) {
                EXPECT_FLOAT_EQ(*d->primitive(i)->getData().floatAt(aoff), c.alpha[i]);
            }
        }
    }
}

// Point normals follow the inverse transpose of the transform's upper 3x3,
// left unnormalised, and no translation. Scale (2, 1, 1) with a half turn
// about z is diag(-2, -1, 1) in every order, so by hand a point (1, 1, 0)
// goes to (-2, -1, 3) with t (0, 0, 3) and its normal (1, 1, 0) to
// (1, 1, 0) diag(-1/2, -1, 1) = (-0.5, -1, 0).
TEST_F(SOP_PrimitiveTest, PointNormalsFollowTheInverseTranspose)
{
    load(primNetwork({{"obj/geo1/prim1.parm",
                       "{\n    doxform\t( 1 )\n    t\t( 0 0 3 )\n    r\t( 0 0 180 )\n"
                       "    s\t( 2 1 1 )\n    p\t( 0 0 0 )\n}\n"}}));
    source("src")->build = [](GU_Detail &d) {
        soppointtest::addPoints(d, {{1, 1, 0}, {0, 1, 0}, {1, 0, 0}}, 1);
        const float n[3] = {1, 1, 0};
        d.pointAttribs().addAttribute("N", 12, GB_ATTRIB_VECTOR, n);
    };
    GU_Detail *d = cook("prim1");
    ASSERT_NE(d, nullptr) << errorsOf(sop("prim1"));
    EXPECT_NEAR(pos(*d, 0).x(), -2, 1e-5);
    EXPECT_NEAR(pos(*d, 0).y(), -1, 1e-5);
    EXPECT_NEAR(pos(*d, 0).z(), 3, 1e-5);
    const int off = d->pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR);
    ASSERT_GE(off, 0);
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const float *n = d->point(i)->getData().floatAt(off);
        EXPECT_NEAR(n[0], -0.5, 1e-5);
        EXPECT_NEAR(n[1], -1, 1e-5);
        EXPECT_NEAR(n[2], 0, 1e-5);
    }
}
