// The torus operator in a geometry network and its generator: sampled
// meshes against a numpy transcription of the sampling, partial ranges,
// the exact spline nets evaluated by scipy's B-splines against the torus's
// implicit equation, and the imperfect surfaces' order warnings.
#include "tests/sop/SopTestFixture.h"

#include <cmath>

#include "ch/CH_Manager.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/gen/GU_TorusParms.h"
#include "sop/SOP_Torus.h"
#include "tests/sop/GeneratorRef.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopLayout.h"

namespace {

using soptest::SopFixture;

using SOP_TorusTest = SopFixture;

TEST_F(SOP_TorusTest, SampledMeshesFollowTheirAngleRanges)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int rows, cols, orient;
        float R, r, ub, ue, vb, ve;
        int closeu, closev;
        unsigned meshRows, meshCols;
    } cases[] = {
        {"defaults", 10, 20, 1, 1, 0.5f, 0, 360, 0, 360, 1, 1, 10, 20},
        {"quarter-ring", 10, 4, 1, 1, 0.5f, 0, 90, 0, 360, 0, 1, 10, 5},
        {"snapped-span", 6, 8, 1, 1, 0.5f, 0, 359.995f, 0, 360, 0, 1, 6, 9},
        {"unsnapped-span", 6, 8, 1, 1, 0.5f, 0, 359.99f, 0, 360, 0, 1, 6, 9},
        {"half-tube-on-x", 4, 6, 0, 2, 0.25f, 30, 120, 180, 0, 0, 0, 5, 7},
        {"on-z", 5, 7, 2, 3, 1, 0, 360, 0, 360, 1, 1, 5, 7},
    };
    // Degrees reach the generator as (degrees * (1/180)) * pi in single
    // precision.
    auto toRadians = [](float deg) { return deg * (1.0f / 180.0f) * float(M_PI); };
    std::string input;
    std::vector<SOP_Node *> nodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SOP_Node *n = make("torus");
        ASSERT_NE(dynamic_cast<SOP_Torus *>(n), nullptr);
        n->setInt("rows", c.rows, 0, 0);
        n->setInt("cols", c.cols, 0, 0);
        n->setInt("orient", c.orient, 0, 0);
        n->setFloat("rad", c.R, 0, 0);
        n->setFloat("rad", c.r, 1, 0);
        n->setFloat("angleu", c.ub, 0, 0);
        n->setFloat("angleu", c.ue, 1, 0);
        n->setFloat("anglev", c.vb, 0, 0);
        n->setFloat("anglev", c.ve, 1, 0);
        n->setInt("closeu", c.closeu, 0, 0);
        n->setInt("closev", c.closev, 0, 0);
        n->setInt("texture", 0, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getTypeId(), unsigned(GEOPRIMMESH));
        EXPECT_EQ(mesh->getNumRows(), c.meshRows);
        EXPECT_EQ(mesh->getNumCols(), c.meshCols);
        EXPECT_EQ(mesh->isWrappedU(), c.closeu);
        EXPECT_EQ(mesh->isWrappedV(), c.closev);
        std::ostringstream rec;
        rec.precision(9);
        rec << "torus " << c.id << " " << c.rows << " " << c.cols << " " << c.R << " " << c.r
            << " " << c.orient << " " << toRadians(c.ub) << " " << toRadians(c.ue) << " "
            << toRadians(c.vb) << " " << toRadians(c.ve) << " " << c.closeu << " "
            << c.closev << "\n";
        input += rec.str();
        nodes.push_back(n);
    }
    soptest::RefRows ref;
    ASSERT_TRUE(soptest::runGeneratorRef(input, ref));
    for (size_t k = 0; k < nodes.size(); k++) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.id);
        auto *mesh = static_cast<GEO_Hull *>(nodes[k]->getCookedGeo(ctx)->primitive(0));
        soptest::expectHullEquals(*mesh, ref[c.id], 2e-5);
    }
    // A span within 0.0001 of a full turn snaps to it: the last column
    // meets the first; 0.01 degrees short it does not.
    auto *snapped = static_cast<GEO_Hull *>(nodes[2]->getCookedGeo(ctx)->primitive(0));
    auto *unsnapped = static_cast<GEO_Hull *>(nodes[3]->getCookedGeo(ctx)->primitive(0));
    auto gap = [](GEO_Hull *h) {
        const UT_Vector4 a = (*h)(0, 0).getPos(), b = (*h)(0, 8).getPos();
        return std::sqrt((a.x() - b.x()) * (a.x() - b.x()) + (a.z() - b.z()) * (a.z() - b.z()));
    };
    EXPECT_LT(gap(snapped), 1e-5);
    EXPECT_GT(gap(unsnapped), 2e-4);
}

// The stored parameter layout, written from the operator's description:
// tokens, type words, sizes, defaults, ranges and menus in template order,
// and the export level 2 that only the U wrap and U end caps carry.
TEST_F(SOP_TorusTest, ParameterLayout)
{
    const std::vector<std::string> expect = {
        "stdswitcher|0x409|2|8,9||",
        "type|0x1|1|1||poly,mesh,nurbs,bezier",
        "surftype|0x1|1|4||rows,cols,rowcol,triangles,quads,alttriangles",
        "orient|0x1|1|1||x,y,z",
        "rad|0x212|2|1,0.5||",
        "t|0x212|3|0,0,0||",
        "rows|0x302|1|10|h3..s50|",
        "cols|0x302|1|20|h3..s50|",
        "imperfect|0x101|1|1||",
        "orderu|0x302|1|4|h2..h11|",
        "orderv|0x302|1|4|h2..h11|",
        "angleu|0x1242|2|0,360|s0..s360|",
        "anglev|0x1242|2|0,360|s0..s360|",
        "closeu|0x101|1|1||",
        "closev|0x101|1|1||",
        "capu|0x101|1|0||",
        "capv|0x101|1|0||",
        "texture|0x1|1|1||off,rowcol",
    };
    const PRM_Template *t = SOPgetTorusTemplates();
    EXPECT_EQ(soppacktest::describeAll(t), expect);
    for (; t->getType() != 0; t++) {
        const std::string token = t->getToken();
        SCOPED_TRACE(token);
        EXPECT_EQ(t->getExtendedType(), token == "closeu" || token == "capu" ? 2 : 0);
    }
    // Rows and columns are clamped below, the orders at both ends, the
    // angles only by their sliders.
    struct Bound {
        const char *token, *enforced;
    } bounds[] = {{"rows", "min"}, {"cols", "min"}, {"orderu", "both"}, {"orderv", "both"},
                  {"angleu", "none"}, {"anglev", "none"}};
    for (const Bound &b : bounds) {
        SCOPED_TRACE(b.token);
        EXPECT_EQ(soppacktest::enforcedBounds(SOPgetTorusTemplates(), b.token), b.enforced);
    }
}

// The operator hands the generator its angles converted from degrees by
// 1/180 first and pi after, each step rounded to single precision: the
// cooked points equal, bit for bit, those of the generator given a record
// filled that way (360 degrees becomes the single-precision 2 pi).
TEST_F(SOP_TorusTest, AnglesReachTheGeneratorInRadians)
{
    struct Case {
        float ub, ue, vb, ve;
    } cases[] = {
        {0, 360, 0, 360}, {2.5f, 100.5f, 4.5f, 271.5f}, {9.5f, 20.5f, 10, 359}, {13, 19.5f, 15, 16.5f},
    };
    auto toRadians = [](float deg) {
        const float scaled = deg * (1.0f / 180.0f);
        return scaled * float(M_PI);
    };
    EXPECT_EQ(toRadians(360), 6.2831855f);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ub << " " << c.ue << " " << c.vb << " " << c.ve);
        SOP_Node *n = make("torus");
        n->setInt("rows", 7, 0, 0);
        n->setInt("cols", 9, 0, 0);
        n->setFloat("angleu", c.ub, 0, 0);
        n->setFloat("angleu", c.ue, 1, 0);
        n->setFloat("anglev", c.vb, 0, 0);
        n->setFloat("anglev", c.ve, 1, 0);
        n->setInt("closeu", 0, 0, 0);
        n->setInt("closev", 0, 0, 0);
        n->setInt("texture", 0, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        GU_TorusParms parms;
        parms.rows = 7;
        parms.cols = 9;
        parms.majorRadius = 1.0f;
        parms.minorRadius = 0.5f;
        parms.ubegin = toRadians(c.ub);
        parms.uend = toRadians(c.ue);
        parms.vbegin = toRadians(c.vb);
        parms.vend = toRadians(c.ve);
        parms.closeU = 0;
        parms.closeV = 0;
        parms.imperfect = 1;
        GU_Detail ref;
        ASSERT_NE(ref.torus(GEOPRIMMESH, parms), nullptr);
        ASSERT_EQ(d->numPoints(), ref.numPoints());
        for (unsigned i = 0; i < ref.numPoints(); i++) {
            const UT_Vector4 a = d->point(i)->getPos(), b = ref.point(i)->getPos();
            ASSERT_EQ(a.x(), b.x()) << "point " << i;
            ASSERT_EQ(a.y(), b.y()) << "point " << i;
            ASSERT_EQ(a.z(), b.z()) << "point " << i;
        }
    }
}

// The sizes follow the cook time, not time 0.
TEST_F(SOP_TorusTest, SizesFollowTheCookTime)
{
    struct Case {
        const char *parm, *expression;
        unsigned rows, cols;
    } cases[] = {{"rows", "4 + 2 * $T", 6, 5}, {"cols", "5 + 2 * $T", 4, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parm);
        SOP_Node *n = make("torus");
        n->setInt("rows", 4, 0, 0);
        n->setInt("cols", 5, 0, 0);
        n->setInt("texture", 0, 0, 0);
        ASSERT_TRUE(sopgentest::setExpression(n, c.parm, 0, c.expression));
        OP_Context later(1.0f);
        GU_Detail *d = n->getCookedGeo(later);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNumRows(), c.rows);
        EXPECT_EQ(mesh->getNumCols(), c.cols);
    }
}

TEST_F(SOP_TorusTest, ExactSplineNetsLieOnTheTorus)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int type, order;
        unsigned size;
    } cases[] = {{"nurbs4", 2, 4, 12}, {"nurbs3", 2, 3, 8}, {"bezier3", 3, 3, 8}};
    const float R = 2.0f, r = 0.5f;
    std::string input;
    std::vector<SOP_Node *> nodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SOP_Node *n = make("torus");
        n->setInt("type", c.type, 0, 0);
        n->setInt("imperfect", 0, 0, 0);
        n->setInt("texture", 0, 0, 0);
        n->setInt("orderu", c.order, 0, 0);
        n->setInt("orderv", c.order, 0, 0);
        n->setFloat("rad", R, 0, 0);
        n->setFloat("rad", r, 1, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        // Menu entry 2 makes a NURB surface (0x20), entry 3 a Bezier one (0x40).
        EXPECT_EQ(d->primitive(0)->getTypeId(), c.type == 2 ? 0x20u : 0x40u);
        auto *s = dynamic_cast<GEO_SplineSurface *>(d->primitive(0));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNumRows(), c.size);
        EXPECT_EQ(s->getNumCols(), c.size);
        EXPECT_TRUE(s->isWrappedU());
        EXPECT_TRUE(s->isWrappedV());
        EXPECT_TRUE(s->isRational());
        input += soptest::splineRecord(c.id, *s, c.order, c.order, 9, 9);
        nodes.push_back(n);
    }
    soptest::RefRows ref;
    ASSERT_TRUE(soptest::runGeneratorRef(input, ref));
    for (size_t k = 0; k < nodes.size(); k++) {
        SCOPED_TRACE(cases[k].id);
        const auto &rows = ref[cases[k].id];
        ASSERT_EQ(rows.size(), 81u);
        auto *s = static_cast<GEO_SplineSurface *>(nodes[k]->getCookedGeo(ctx)->primitive(0));
        for (const auto &p : rows) {
            // Oriented on y: (sqrt(x^2 + z^2) - R)^2 + y^2 = r^2.
            const double ring = std::sqrt(p[2] * p[2] + p[4] * p[4]) - R;
            EXPECT_NEAR(ring * ring + p[3] * p[3], r * r, 1e-5);
        }
        soptest::expectSurfaceEquals(*s, rows, 1e-5);
    }
}

TEST_F(SOP_TorusTest, ImperfectSurfacesLowerTheirOrdersWithAWarning)
{
    // The generator itself: two rows cannot carry V order 4.
    GU_Detail d;
    GU_TorusParms parms;
    parms.rows = 2;
    parms.cols = 8;
    parms.vorder = 4;
    parms.uorder = 4;
    parms.imperfect = 1;
    UTgetErrorManager()->clearErrors();
    GEO_Primitive *made = d.torus(GEOPRIMNURBSURF, parms);
    ASSERT_NE(made, nullptr);
    EXPECT_GE(UTgetErrorManager()->findError("GU", 47), 0);
    auto *s = dynamic_cast<GEO_SplineSurface *>(made);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getVOrder(), 3);
    EXPECT_EQ(s->getUOrder(), 4);
    // An odd order on a wrapped direction of even samples takes one more.
    EXPECT_EQ(s->getNumRows(), 3u);
    UTgetErrorManager()->clearErrors();

    // Through the operator: the default imperfect NURBS torus.
    SOP_Node *n = make("torus");
    n->setInt("type", 2, 0, 0);
    GU_Detail *out = n->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(n);
    ASSERT_EQ(out->numPrimitives(), 1u);
    EXPECT_EQ(out->primitive(0)->getTypeId(), unsigned(GEOPRIMNURBSURF));
    EXPECT_LT(n->getErrorManager().getSeverity(), 2) << errors(n);
}

TEST_F(SOP_TorusTest, PolygonsCapsAndTheBound)
{
    SOP_Node *n = make("torus");
    n->setInt("type", 0, 0, 0);
    n->setInt("rows", 4, 0, 0);
    n->setInt("cols", 6, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 24u);
    EXPECT_EQ(d->numPoints(), 24u);
    // Menu entry 0 makes polygons (0x1).
    EXPECT_EQ(d->primitive(0)->getTypeId(), 0x1u);

    // A half ring with its two ends capped.
    n->setInt("closeu", 0, 0, 0);
    n->setFloat("angleu", 180, 1, 0);
    n->setInt("capu", 1, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 24u + 2u);

    // The generator refuses a torus whose points would pass the size
    // bound and builds nothing. The operator names that refusal as an
    // error of its own: passing on only the generator's errors would let
    // an empty output cook as a success.
    n->setInt("rows", 100000, 0, 0);
    n->setInt("cols", 100000, 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_GE(n->getErrorManager().findError("SOP", SOP_ERR_TEXT), 0) << errors(n);
}

// A parameter that fails to evaluate stops the cook before anything is
// built: with rows and columns the generator would refuse, only the
// evaluation's error is there, not the generator's. (The node's failed
// cook then drops its output as every failed cook does.)
TEST_F(SOP_TorusTest, FailedParameterStopsBeforeBuilding)
{
    const struct {
        const char *parm;
        int component;
        bool failing;
    } cases[] = {{"none: the generator runs and refuses", 0, false},
                 {"rad", 0, true},
                 {"t", 2, true},
                 {"angleu", 1, true},
                 {"orderu", 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parm);
        SOP_Node *n = make("torus");
        n->setInt("type", 0, 0, 0);
        n->setInt("rows", 100000, 0, 0);
        n->setInt("cols", 100000, 0, 0);
        if (c.failing) {
            ASSERT_TRUE(sopgentest::setExpression(n, c.parm, c.component, "1 + (2"));
        }
        EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
        UT_ErrorManager &e = n->getErrorManager();
        EXPECT_GE(e.getSeverity(), UT_SEVERITY_ERROR);
        EXPECT_EQ(e.findError("CH", CH_ERR_EXPRESSION) >= 0, c.failing) << errors(n);
        EXPECT_EQ(e.findError("SOP", SOP_ERR_TEXT) >= 0, !c.failing) << errors(n);
    }
}

// A parameter error stops the operator's own cook before it empties the
// output: the detail still holds the torus of the last good cook, and the
// severity goes back to the caller. (The node's cook then drops the data
// of any failed cook, which is why the cooked geometry above reads null.)
TEST_F(SOP_TorusTest, FailedParameterKeepsThePreviousOutput)
{
    SOP_Node *n = make("torus");
    n->setInt("type", 0, 0, 0);
    n->setInt("rows", 4, 0, 0);
    n->setInt("cols", 6, 0, 0);
    ASSERT_NE(n->getCookedGeo(ctx), nullptr) << errors(n);
    ASSERT_TRUE(sopgentest::setExpression(n, "rad", 1, "1 + (2"));
    n->setInt("cols", 8, 0, 0);
    EXPECT_GE(static_cast<SOP_Torus *>(n)->cookGeometry(ctx), UT_SEVERITY_ERROR);
    ASSERT_NE(n->getOutputDetail(), nullptr);
    EXPECT_EQ(n->getOutputDetail()->numPoints(), 24u);
    EXPECT_EQ(n->getOutputDetail()->numPrimitives(), 24u);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
}

} // namespace
