#include "gu/meta/GU_MetaPolygonizer.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "tests/gu/GuMetaBall.h"
#include "util/UT_Budget.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gumeta::ball;

} // namespace

TEST(GU_MetaPolygonizerTest, ClustersPartBallsSeparatedBySlabs)
{
    struct Case {
        const char *what;
        std::vector<std::array<float, 4>> balls; // x, y, z, weight
        int clusters;
    } cases[] = {
        {"apart along z", {{0, 0, 0, 2}, {0, 0, 5, 2}}, 2},
        {"a chain", {{0, 0, 0, 2}, {1.5f, 0, 0, 2}, {3, 0, 0, 2}}, 1},
        {"apart along x then y", {{0, 0, 0, 2}, {5, 0, 0, 2}, {5, 5, 0, 2}}, 3},
        {"zero weight left out", {{0, 0, 0, 0}, {0, 0, 5, 2}}, 1},
        {"none", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        for (const auto &b : c.balls)
            ball(d, b[0], b[1], b[2], 1, b[3]);
        d.primitiveGroups().newGroup("mcluster1");
        GU_MetaClusterList list;
        list.build(&d, nullptr);
        ASSERT_EQ(list.entries(), c.clusters);
        int members = 0;
        for (int i = 0; i < list.entries(); i++) {
            ASSERT_NE(list.getGroup(i), nullptr);
            EXPECT_TRUE(list.getGroup(i)->isInternal());
            // The taken name is skipped.
            EXPECT_EQ(std::string(list.getGroup(i)->getName()), "mcluster" + std::to_string(i + 2));
            members += d.primitiveGroups().entries(*list.getGroup(i));
        }
        EXPECT_EQ(list.getGroup(c.clusters), nullptr);
        EXPECT_EQ(list.getBounds(-1).xmax, 0);
        int weighted = 0;
        for (const auto &b : c.balls)
            weighted += b[3] != 0;
        EXPECT_EQ(members, weighted);
    }

    // A ball flattened along z (its box thinner than 0.0000001) is left out.
    GU_Detail d;
    ball(d, 0, 0, 0, 1);
    GEO_Primitive *apart = ball(d, 5, 0, 0, 1);
    GU_MetaBallParms parms;
    parms.gdp = &d;
    parms.xform(0, 0) = parms.xform(1, 1) = 1;
    parms.xform(2, 2) = 0;
    parms.xform(3, 0) = 10;
    GEO_Primitive *flattened = GU_PrimMetaBall::build(parms, "wyvill");
    ASSERT_NE(flattened, nullptr);
    GU_MetaClusterList list;
    list.build(&d, nullptr);
    ASSERT_EQ(list.entries(), 2);
    for (int i = 0; i < list.entries(); i++)
        EXPECT_FALSE(list.getGroup(i)->contains(flattened));
    EXPECT_TRUE(list.getGroup(0)->contains(apart) || list.getGroup(1)->contains(apart));
}

// Balls A (0,0,0), B (5,0,0) and C (5,5,0), made in that order. The walk
// from the last primitive gives leaves C, B, A; x parts {A} | {B, C}, and
// the second run, with no gap on x, parts on y into {B} | {C}. Names go to
// the root's children from the last to the first, each before its own
// children (last first): C, then B, then A. A name already taken in the
// detail is skipped and the counter carries on from it.
TEST(GU_MetaPolygonizerTest, ClustersAreNamedLastChildFirst)
{
    struct Case {
        const char *what;
        const char *taken;
        const char *names[3]; // of C, B, A
    } cases[] = {
        {"free names", nullptr, {"mcluster1", "mcluster2", "mcluster3"}},
        {"mcluster2 taken", "mcluster2", {"mcluster1", "mcluster3", "mcluster4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Primitive *a = ball(d, 0, 0, 0);
        GEO_Primitive *b = ball(d, 5, 0, 0);
        GEO_Primitive *cc = ball(d, 5, 5, 0);
        if (c.taken)
            d.primitiveGroups().newGroup(c.taken);
        GU_MetaClusterList list;
        list.build(&d, nullptr);
        ASSERT_EQ(list.entries(), 3);
        GEO_Primitive *expect[3] = {cc, b, a};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            GB_PrimitiveGroup *g = list.getGroup(i);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(std::string(g->getName()), c.names[i]);
            EXPECT_EQ(d.primitiveGroups().entries(*g), 1);
            EXPECT_TRUE(g->contains(expect[i]));
            // A one-ball cluster's bounds are its ball's box: the unit
            // ball's x range around its centre.
            const UT_BoundingBox &box = list.getBounds(i);
            const float cx = i == 2 ? 0.0f : 5.0f;
            EXPECT_LT(box.xmin, cx - 0.5f);
            EXPECT_GT(box.xmin, cx - 1.5f);
            EXPECT_GT(box.xmax, cx + 0.5f);
            EXPECT_LT(box.xmax, cx + 1.5f);
        }
        // Clearing keeps the groups in the detail.
        list.clear();
        EXPECT_EQ(list.entries(), 0);
        for (const char *name : c.names)
            EXPECT_NE(d.primitiveGroups().find(name), nullptr) << name;
    }
}

TEST(GU_MetaPolygonizerTest, SurfaceLiesWhereTheDensitiesSumToOne)
{
    GU_Detail src;
    ball(src, 0, 0, 0, 1);
    ball(src, 1.2f, 0, 0, 1);
    float cd[3] = {0, 0, 0};
    int cdOff = src.addAttribute("Cd", 3 * sizeof(float), GB_ATTRIB_FLOAT, cd, GEO_POINT_DICT);
    ASSERT_GE(cdOff, 0);
    src.point(0)->getData().floatAt(cdOff)[0] = 1; // red ball
    src.point(1)->getData().floatAt(cdOff)[2] = 1; // blue ball

    GU_Detail out;
    float zero[3] = {0, 0, 0};
    out.addAttribute("N", 3 * sizeof(float), GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    out.polygonizeMetaballs(&src, 1.0f, nullptr, nullptr);
    ASSERT_GT(out.numPrimitives(), 100u);

    GU_MetaPolygonizer check(nullptr, &src, nullptr);
    int nOff = out.findNormalAttribute(GEO_POINT_DICT);
    int outCd = out.findAttribute("Cd", 3 * sizeof(float), GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    ASSERT_GE(outCd, 0);
    for (unsigned i = 0; i < out.numPoints(); i++) {
        const GEO_Point *p = out.point(i);
        UT_Vector3 at(p->getPos().x(), p->getPos().y(), p->getPos().z());
        EXPECT_NEAR(check.totalDensity(at), 1.0f, 1e-3);
        // Normals are unit and point away from the blobs' axis.
        const float *n = p->getData().floatAt(nOff);
        UT_Vector3 N(n[0], n[1], n[2]);
        EXPECT_NEAR(N.length(), 1.0, 1e-4);
        UT_Vector3 axis(at.x() < 0 ? 0.0f : at.x() > 1.2f ? 1.2f : at.x(), 0, 0);
        EXPECT_GT(N.dot(at - axis), 0.0);
        // The colour is the density-weighted mix: red on the far left.
        const float *c = p->getData().floatAt(outCd);
        EXPECT_NEAR(c[0] + c[2], 1.0, 1e-2);
        if (at.x() < -0.5f) {
            EXPECT_GT(c[0], 0.95f);
        }
    }
}

// The balls' own point normals are not carried like the other floats: the
// new points' normals come from the density gradients alone. Carried, the
// balls' normals would be added to the gradients before the normal is made
// unit and turned, and the surface normals would no longer point out of
// the blobs (in a conversion in place the detail's "N" is both the carried
// float and the gradient normal). Nor does an output without normals gain
// the balls' "N" as a plain float, which a viewer would take for normals.
TEST(GU_MetaPolygonizerTest, BallNormalsAreNotCarriedIntoTheSurface)
{
    for (bool outputHasNormals : {true, false}) {
        SCOPED_TRACE(outputHasNormals ? "output with N" : "output without N");
        GU_Detail src;
        ball(src, 0, 0, 0, 1);
        float up[3] = {0, 0, 5};
        int srcN = src.addAttribute("N", 3 * sizeof(float), GB_ATTRIB_VECTOR, up, GEO_POINT_DICT);
        ASSERT_GE(srcN, 0);
        GU_Detail out;
        float zero[3] = {0, 0, 0};
        if (outputHasNormals)
            out.addAttribute("N", 3 * sizeof(float), GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        out.polygonizeMetaballs(&src, 1.0f, nullptr, nullptr);
        ASSERT_GT(out.numPoints(), 50u);
        int nOff = out.findNormalAttribute(GEO_POINT_DICT);
        if (!outputHasNormals) {
            EXPECT_LT(nOff, 0);
            continue;
        }
        ASSERT_GE(nOff, 0);
        for (unsigned i = 0; i < out.numPoints(); i++) {
            const GEO_Point *p = out.point(i);
            UT_Vector3 at(p->getPos().x(), p->getPos().y(), p->getPos().z());
            const float *n = p->getData().floatAt(nOff);
            UT_Vector3 N(n[0], n[1], n[2]);
            EXPECT_NEAR(N.length(), 1.0, 1e-4);
            // Radial, outwards from the ball's centre.
            EXPECT_GT(N.dot(at), 0.99 * at.length()) << i;
        }
    }
}

TEST(GU_MetaPolygonizerTest, DivisionsComeFromTheLevelOfDetailAndAreCapped)
{
    // Boxes of 2.05 x 1 x 1 at lod 1 give 20 x 10 x 10 cells; 3 x 1 x 1 at
    // lod 20 caps x at 256. (Sizes stay clear of whole cell counts, which
    // the rounding of the ellipsoid bounds could tip either way.)
    struct Case {
        float sx;
        float lod;
        int nx, ny;
    } cases[] = {{2.05f, 1, 20, 10}, {3, 20, 256, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lod);
        GU_Detail src;
        GU_MetaBallParms parms;
        parms.gdp = &src;
        // Ball radii so that the grown box measures exactly sx x 1 x 1.
        float grow = 1.0f / 1.002f;
        parms.xform(0, 0) = (c.sx - 0.002f) * grow / 2;
        parms.xform(1, 1) = parms.xform(2, 2) = (1 - 0.002f) * grow / 2;
        GU_PrimMetaBall::build(parms, "wyvill");
        GU_MetaPolygonizer poly(nullptr, &src, nullptr);
        const UT_BoundingBox &b = poly.bounds();
        EXPECT_NEAR(b.xmax - b.xmin, c.sx, 1e-5);
        int n[3];
        ASSERT_TRUE(GUmetaDivisions(b, c.lod, n));
        EXPECT_EQ(n[0], c.nx);
        EXPECT_EQ(n[1], c.ny);
        EXPECT_EQ(n[2], c.ny);
    }

    // Counts worked by hand: size / m * lod * 10, truncated, at most 256;
    // m is the smallest size, raised to 0.001. No box, no sweep.
    struct Box {
        const char *what;
        UT_BoundingBox box;
        float lod;
        bool sweep;
        int n[3];
    } boxes[] = {
        {"2 x 1 x 1", UT_BoundingBox(0, 0, 0, 2, 1, 1), 1, true, {20, 10, 10}},
        {"capped", UT_BoundingBox(0, 0, 0, 3, 1, 1), 20, true, {256, 200, 200}},
        {"quarter lod", UT_BoundingBox(-2, -1, 0, 2, 1, 1), 0.25f, true, {10, 5, 2}},
        {"thin box: m is 0.001", UT_BoundingBox(0, 0, 0, 1, 1, 0.00025f), 1, true,
         {256, 256, 2}},
        {"negative lod: the sweep's 3", UT_BoundingBox(0, 0, 0, 1, 1, 1), -1, true, {0, 0, 0}},
        {"empty box", UT_BoundingBox(1, 1, 1, -1, -1, -1), 1, false, {0, 0, 0}},
    };
    for (const Box &c : boxes) {
        SCOPED_TRACE(c.what);
        int n[3] = {0, 0, 0};
        ASSERT_EQ(GUmetaDivisions(c.box, c.lod, n), c.sweep);
        EXPECT_EQ(n[0], c.n[0]);
        EXPECT_EQ(n[1], c.n[1]);
        EXPECT_EQ(n[2], c.n[2]);
    }
}

TEST(GU_MetaPolygonizerTest, VertexAndPrimitiveFloatsAreDensityWeighted)
{
    // Into a fresh detail (the display's road) and into the source itself
    // (the conversion's road): both carry the balls' floats.
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "into the source" : "into another detail");
        GU_Detail src;
        ball(src, 0, 0, 0, 1);
        ball(src, 1.2f, 0, 0, 1);
        float zero = 0;
        int vOff = src.addAttribute("vw", sizeof(float), GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
        int pOff =
            src.addAttribute("pw", sizeof(float), GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
        int ptOff = src.addAttribute("qw", sizeof(float), GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        ASSERT_GE(vOff, 0);
        ASSERT_GE(pOff, 0);
        ASSERT_GE(ptOff, 0);
        // Attributes that are not floats join the output too, at their
        // default: only floats are blended.
        const int tagDefault = 7;
        const char *const tags[] = {"ptag", "vtag", "prtag"}; // by class
        for (int dict : {GEO_POINT_DICT, GEO_VERTEX_DICT, GEO_PRIMITIVE_DICT})
            ASSERT_GE(src.addAttribute(tags[dict], sizeof(int), GB_ATTRIB_INT, &tagDefault, dict),
                      0);
        // Both balls carry 3: a density-weighted mix of 3 and 3 is 3 on the
        // surface (densities sum to 1 there) and after the centroid division.
        for (unsigned i = 0; i < 2; i++) {
            *src.primitive(i)->getVertex(0).getData().floatAt(vOff) = 3;
            *src.primitive(i)->getVertex(0).getPt()->getData().floatAt(ptOff) = 3;
            *src.primitive(i)->getData().floatAt(pOff) = 3;
        }
        GU_Detail fresh;
        GU_Detail &out = inPlace ? src : fresh;
        const unsigned before = out.numPrimitives(), pointsBefore = out.numPoints();
        out.polygonizeMetaballs(&src, 1.0f, nullptr, nullptr);
        ASSERT_GT(out.numPrimitives(), before);
        int ov = out.findAttribute("vw", sizeof(float), GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
        int op = out.findAttribute("pw", sizeof(float), GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
        int opt = out.findAttribute("qw", sizeof(float), GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(ov, 0);
        ASSERT_GE(op, 0);
        ASSERT_GE(opt, 0);
        for (int dict : {GEO_POINT_DICT, GEO_VERTEX_DICT, GEO_PRIMITIVE_DICT}) {
            int tag = out.findAttribute(tags[dict], sizeof(int), GB_ATTRIB_INT, dict);
            ASSERT_GE(tag, 0) << dict;
            if (dict == GEO_PRIMITIVE_DICT) {
                EXPECT_EQ(*out.primitive(out.numPrimitives() - 1)->getData().intAt(tag),
                          tagDefault);
            }
        }
        for (unsigned i = before; i < out.numPrimitives(); i++) {
            GEO_Primitive *p = out.primitive(i);
            EXPECT_NEAR(*p->getData().floatAt(op), 3.0f, 1e-3);
            for (int k = 0; k < p->getVertexCount(); k++)
                EXPECT_NEAR(*p->getVertex(unsigned(k)).getData().floatAt(ov), 3.0f, 1e-2);
        }
        for (unsigned i = pointsBefore; i < out.numPoints(); i++)
            EXPECT_NEAR(*out.point(i)->getData().floatAt(opt), 3.0f, 1e-2);
    }
}

// The conversion of metaballs to polygons builds into the source detail:
// the polygons carry the balls' primitive colour.
TEST(GU_MetaPolygonizerTest, ConvertedMetaballsKeepTheirColour)
{
    GU_Detail d;
    ball(d, 0, 0, 0, 1);
    ball(d, 1.2f, 0, 0, 1);
    const float white[3] = {1, 1, 1};
    const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white, GEO_PRIMITIVE_DICT);
    ASSERT_GE(cd, 0);
    for (unsigned i = 0; i < 2; i++) {
        float *c = d.primitive(i)->getData().floatAt(cd);
        c[0] = 1;
        c[1] = 0.25f;
        c[2] = 0;
    }
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMMETABALL;
    parms.toType = GEOPRIMPOLY;
    d.convert(parms);
    ASSERT_GT(d.numPrimitives(), 0u);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        ASSERT_EQ(d.primitive(i)->getTypeId(), unsigned(GEOPRIMPOLY));
        const float *c = d.primitive(i)->getData().floatAt(cd);
        EXPECT_NEAR(c[0], 1.0f, 1e-3);
        EXPECT_NEAR(c[1], 0.25f, 1e-3);
        EXPECT_NEAR(c[2], 0.0f, 1e-3);
    }
}

TEST(GU_MetaPolygonizerTest, RecordChainsPastTheMemoryBudgetRefuseTheSweep)
{
    // Two hundred balls over one spot reach every sample of a layer: the
    // chains of two layers (some 90000 records each) would pass a budget
    // of 1 MB left; the sweep stops at the layer whose records would pass
    // it, keeping the slabs made before.
    GU_Detail src;
    for (int i = 0; i < 200; i++)
        ball(src, 0, 0, 0, 1);
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (int64_t(1) << 20));
    GU_Detail out;
    const bool whole = GUpolygonizeMetaballs(out, &src, 2.0f, nullptr, nullptr, nullptr);
    UT_MemoryBudget::setLimit(saved);
    EXPECT_FALSE(whole);

    // Within the budget the same balls make their whole surface.
    GU_Detail again;
    EXPECT_TRUE(GUpolygonizeMetaballs(again, &src, 2.0f, nullptr, nullptr, nullptr));
    EXPECT_LT(out.numPrimitives(), again.numPrimitives() / 2);
}
