#include "GeoTestDetail.h"
#include "tests/support/KvTestSupport.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

template <typename T>
T *make(TestDetail &d, unsigned type, float x = 0, float y = 0, float z = 0)
{
    auto *p = static_cast<T *>(d.appendPrimitive(type));
    p->getVertex(0).setPt(d.addPoint(x, y, z));
    return p;
}

void expectNear(const UT_Vector4 &a, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x(), x, tol);
    EXPECT_NEAR(a.y(), y, tol);
    EXPECT_NEAR(a.z(), z, tol);
}

TEST(GEO_TransformPrimTest, RecordsLoadInBothForms)
{
    for (const char *f : {"xform.kvg", "xform.bgeo"}) {
        SCOPED_TRACE(f);
        TestDetail d;
        ASSERT_EQ(d.load((kvtest::sourceDir() + "/tests/geo/data/" + f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 7u);
        EXPECT_EQ(d.transformCount(), 7);
        auto *s = static_cast<GEO_PrimSphere *>(d.primitive(0));
        EXPECT_EQ(s->getTypeId(), unsigned(GEOPRIMSPHERE));
        UT_BoundingBox b;
        s->getBBox(&b);
        EXPECT_FLOAT_EQ(b.xmin, -1);
        EXPECT_FLOAT_EQ(b.ymin, -2);
        EXPECT_FLOAT_EQ(b.zmax, 2);
        EXPECT_FLOAT_EQ(b.xmax, 3);
        UT_Vector4 p;
        s->evaluate(p, 0, 0.5f, 0, 0);
        expectNear(p, 3, 0, 0);
        auto *t = static_cast<GEO_PrimTube *>(d.primitive(2));
        EXPECT_FLOAT_EQ(t->getTaper(), 0.0625f);
        EXPECT_FALSE(t->isClosed());
        EXPECT_FLOAT_EQ(t->getZAxis().y(), -0.22f);
        EXPECT_TRUE(static_cast<GEO_PrimTube *>(d.primitive(3))->isClosed());
    }
    std::string bad = "PGEO V5\nNPoints 1 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                      "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n0 0 0 1\n"
                      "Tube 0 1 x 1 0 0 0 1 0 0 0 1\nbeginExtra\nendExtra\n";
    TestDetail d;
    std::istringstream is(bad);
    EXPECT_LT(d.load(is), 0);
}

// The closure word of a text tube record counts by its first letter: "c"
// closes, "o" opens, any other letter fails the load, however long the word.
TEST(GEO_TransformPrimTest, TubeClosureWordByFirstLetter)
{
    const std::string longClosed = "c" + std::string(200, 'z');
    const std::string longOpen = "o" + std::string(200, 'z');
    struct Case {
        std::string word;
        int loads, closed;
    } cases[] = {
        {"closed", 1, 1}, {"open", 1, 0},    {"c", 1, 1},     {"o", 1, 0},
        {longClosed, 1, 1}, {longOpen, 1, 0}, {"x", 0, 0},    {"Closed", 0, 0},
        {"xclosed", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.substr(0, 12));
        std::string text = "PGEO V5\nNPoints 1 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                           "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n0 0 0 1\n"
                           "Tube 0 0.25 " +
                           c.word + " 1 0 0 0 2 0 0 0 3\nbeginExtra\nendExtra\n";
        TestDetail d;
        std::istringstream is(text);
        const int rc = d.load(is);
        if (!c.loads) {
            EXPECT_LT(rc, 0);
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *t = static_cast<GEO_PrimTube *>(d.primitive(0));
        EXPECT_EQ(t->isClosed(), c.closed);
        EXPECT_FLOAT_EQ(t->getTaper(), 0.25f);
        EXPECT_EQ(t->getZAxis(), UT_Vector3(0, 0, 3));
    }
}

TEST(GEO_TransformPrimTest, TransformsAndAxes)
{
    TestDetail d;
    auto *s = make<GEO_PrimSphere>(d, GEOPRIMSPHERE);
    UT_Matrix4 m;
    s->getTransform4(m);
    UT_Matrix4 id;
    id.identity();
    EXPECT_TRUE(m == id);
    UT_Matrix4 t;
    t.identity();
    t(0, 1) = 2;
    t(3, 0) = 1;
    t(3, 1) = 2;
    t(3, 2) = 3;
    s->setTransform4(t);
    EXPECT_EQ(d.point(0)->getPos(), UT_Vector4(1, 2, 3, 1));
    EXPECT_EQ(s->getXAxis(), UT_Vector3(1, 2, 0));
    UT_Matrix4 tr;
    tr.identity();
    tr(3, 0) = 5;
    s->transform(tr);
    EXPECT_EQ(s->getXAxis(), UT_Vector3(1, 2, 0));
    UT_Matrix4 sc;
    sc.identity();
    sc(1, 1) = 3;
    s->transform(sc);
    EXPECT_EQ(s->getXAxis(), UT_Vector3(1, 6, 0));
    EXPECT_FALSE(s->isDegenerate());
    s->setZAxis(UT_Vector3(0, 0, 0));
    EXPECT_TRUE(s->isDegenerate());
}

TEST(GEO_TransformPrimTest, ShapeEvaluation)
{
    TestDetail d;
    auto *c = make<GEO_PrimCircle>(d, GEOPRIMCIRCLE, 1, 1, 0);
    UT_Vector4 p;
    for (float u : {0.0f, 0.3f, 0.9f}) {
        c->evaluate(p, u, 1, 0, 0);
        expectNear(p, 1, 1, 0);
    }
    c->evaluate(p, 0.25f, 0, 0, 0);
    expectNear(p, 1, 2, 0);
    c->evaluate(p, 0.25f, 0, 1, 0);
    expectNear(p, -1, 0, 0);
    c->setAxes(UT_Vector3(2, 0, 0), UT_Vector3(0, 2, 0), UT_Vector3(0, 0, 4));
    UT_Vector3 n = c->computeNormal();
    EXPECT_FLOAT_EQ(n.z(), -0.25f);

    auto *s = make<GEO_PrimSphere>(d, GEOPRIMSPHERE);
    s->evaluate(p, 0.3f, 0, 0, 0);
    expectNear(p, 0, 0, 1);
    s->evaluate(p, 0.25f, 0.5f, 0, 1);
    expectNear(p, 0, 0, -1);

    auto *t = make<GEO_PrimTube>(d, GEOPRIMTUBE);
    t->setTaper(0.5f);
    t->setClosed(1);
    t->evaluate(p, 0.4f, 0, 0, 0);
    expectNear(p, 0, -0.5f, 0);
    t->evaluate(p, 0.4f, 1, 0, 0);
    expectNear(p, 0, 0.5f, 0);
    t->evaluate(p, 0, 0.5f, 0, 0);
    expectNear(p, 0.75f, 0, 0, 1e-4f);
    t->setClosed(0);
    t->evaluate(p, 0, 1, 0, 0);
    expectNear(p, 0.5f, 0.5f, 0);
    t->evaluate(p, 0, 0.5f, 0, 1);
    expectNear(p, -0.5f, 1, 0);
}

TEST(GEO_TransformPrimTest, GuidesAndBounds)
{
    TestDetail d;
    auto *c = make<GEO_PrimCircle>(d, GEOPRIMCIRCLE, 0, 0, 0);
    UT_Vector4 a, b;
    EXPECT_EQ(c->getGuideSegment(1, a, b), 1);
    EXPECT_EQ(a, UT_Vector4(0, -1, 0, 0));
    EXPECT_EQ(b, UT_Vector4(0, 1, 0, 2));
    EXPECT_EQ(c->getGuideSegment(2, a, b), 0);
    EXPECT_EQ(c->getGuidePoint(3, a), 1);
    EXPECT_EQ(a, UT_Vector4(0, -1, 0, 0));
    EXPECT_EQ(c->getGuidePoint(4, a), 0);
    auto *t = make<GEO_PrimTube>(d, GEOPRIMTUBE, 0, 1, 0);
    t->setTaper(3);
    EXPECT_EQ(t->getGuidePoint(13, a), 1);
    expectNear(a, 0, 1, -2);
    EXPECT_EQ(t->getGuidePoint(14, a), 0);
    EXPECT_EQ(t->getGuideSegment(9, a, b), 1);
    expectNear(b, 0, 1.5f, 3);
    UT_BoundingBox box;
    t->getBBox(&box);
    EXPECT_FLOAT_EQ(box.xmax, 3);
    EXPECT_FLOAT_EQ(box.ymin, 0.5f);
    UT_BoundingSphere sp;
    t->enlargeBoundingSphere(sp);
    // A sphere scaled by 2 about (1, 0, 0): its six axis points span the
    // sphere of centre (1, 0, 0) and radius 2.
    auto *s = make<GEO_PrimSphere>(d, GEOPRIMSPHERE, 1, 0, 0);
    s->setAxes(UT_Vector3(2, 0, 0), UT_Vector3(0, 2, 0), UT_Vector3(0, 0, 2));
    UT_BoundingSphere ss;
    s->enlargeBoundingSphere(ss);
    EXPECT_NEAR(ss.center.x(), 1, 1e-5f);
    EXPECT_NEAR(ss.center.y(), 0, 1e-5f);
    EXPECT_NEAR(ss.center.z(), 0, 1e-5f);
    EXPECT_NEAR(ss.radius, 2, 1e-5f);
}

// Stashing lowers the detail's count of live transform primitives and
// taking back raises it. A repeated call with the same flag leaves the count
// alone instead of moving it again: the count stands for the primitives
// that are live, and moving it twice for one primitive would leave it off by
// one (or below zero) for the rest of the detail's life. The detail pairs
// its calls, so for it both readings give the same counts.
TEST(GEO_TransformPrimTest, StashCountsOnlyChanges)
{
    TestDetail d;
    auto *s = make<GEO_PrimSphere>(d, GEOPRIMSPHERE);
    EXPECT_EQ(d.transformCount(), 1);
    s->stashed(1);
    s->stashed(1);
    EXPECT_EQ(d.transformCount(), 0);
    s->stashed(0);
    s->stashed(0);
    EXPECT_EQ(d.transformCount(), 1);
}

TEST(GEO_TransformPrimTest, CopiesAndPointReferences)
{
    TestDetail d;
    auto *t = make<GEO_PrimTube>(d, GEOPRIMTUBE, 1, 2, 3);
    t->setTaper(0.25f);
    t->setClosed(1);
    t->setXAxis(UT_Vector3(2, 0, 0));
    auto *c = static_cast<GEO_PrimTube *>(t->copy(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(d.numPoints(), 2u);
    EXPECT_NE(c->getVertex(0).getPt(), t->getVertex(0).getPt());
    EXPECT_EQ(c->getVertex(0).getPos(), UT_Vector4(1, 2, 3, 1));
    EXPECT_FLOAT_EQ(c->getTaper(), 0.25f);
    EXPECT_TRUE(c->isClosed());
    EXPECT_EQ(c->getXAxis(), UT_Vector3(2, 0, 0));
    GB_PointGroup *g = d.pointGroups().newGroup("g");
    g->add(d.point(0));
    EXPECT_EQ(t->deletePointGroupRefs(*g), -2);
    EXPECT_EQ(c->deletePointGroupRefs(*g), 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
    c->deleteAllPointRefs(c->getVertex(0).getPt());
    EXPECT_EQ(d.numPrimitives(), 1u);
}

// Merging and copying a detail carry a tube over whole: its centre becomes
// the copy of its centre point (found through the merge's point map, or by
// point number plus the points already there), and the matrix, taper and
// closure come along. The destination's own points come first.
TEST(GEO_TransformPrimTest, MergedAndCopiedTubesKeepTheirShape)
{
    TestDetail src;
    src.addPoint(9, 9, 9); // a point the tube does not use
    auto *t = make<GEO_PrimTube>(src, GEOPRIMTUBE, 1, 2, 3);
    t->setTaper(0.25f);
    t->setClosed(1);
    t->setAxes(UT_Vector3(2, 0, 0), UT_Vector3(0, 0, 0.5f), UT_Vector3(0, -3, 0));
    for (int merge = 0; merge < 2; merge++) {
        SCOPED_TRACE(merge ? "merge through the point map" : "copy");
        TestDetail d;
        d.addPoint(-1, -1, -1);
        d.addPoint(-2, -2, -2);
        // A prepending merge goes through the point map; a plain one copies.
        if (merge)
            d.merge(src, nullptr, 0, 1);
        else
            d.copyElements(src, 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        ASSERT_EQ(d.numPoints(), 4u);
        auto *c = static_cast<GEO_PrimTube *>(d.primitive(0));
        ASSERT_EQ(c->getTypeId(), unsigned(GEOPRIMTUBE));
        EXPECT_EQ(c->getVertex(0).getPt(), d.point(3));
        EXPECT_EQ(c->getVertex(0).getPos(), UT_Vector4(1, 2, 3, 1));
        EXPECT_FLOAT_EQ(c->getTaper(), 0.25f);
        EXPECT_TRUE(c->isClosed());
        EXPECT_EQ(c->getXAxis(), UT_Vector3(2, 0, 0));
        EXPECT_EQ(c->getYAxis(), UT_Vector3(0, 0, 0.5f));
        EXPECT_EQ(c->getZAxis(), UT_Vector3(0, -3, 0));
        EXPECT_EQ(d.transformCount(), 1);
    }
}

// Every shape evaluated through a sheared, scaled matrix and an offset
// centre, against a transcription of the canonical formulas (row vectors,
// positions offset by the centre, derivatives not; parameters clamped).
TEST(GEO_TransformPrimTest, EvaluationThroughAGeneralMatrix)
{
    struct Case {
        int shape; // 0 circle, 1 sphere, 2 open tube, 3 closed tube
        float u, v;
        int du, dv;
        float x[3];
    } cases[] = {
        {0, 0.1f, 0.3f, 0, 0, {1.283156f, -1.063838f, 0.623435f}},
        {1, 0.1f, 0.3f, 0, 0, {1.386033f, -0.918042f, 1.524336f}},
        {2, 0.1f, 0.3f, 0, 0, {1.379895f, -2.267321f, 1.162976f}},
        {3, 0.1f, 0.3f, 0, 0, {1.416958f, -2.854377f, 1.143510f}},
        {0, 0.7f, 0.8f, 0, 0, {0.969098f, -2.392783f, 0.442937f}},
        {1, 0.7f, 0.8f, 0, 0, {0.828280f, -3.154361f, -0.881231f}},
        {2, 0.7f, 0.8f, 0, 0, {0.870201f, -1.432138f, -0.151824f}},
        {3, 0.7f, 0.8f, 0, 0, {0.940093f, -1.014833f, 0.307620f}},
        {0, 0.35f, 0.45f, 1, 0, {-0.404508f, -1.337374f, -0.176336f}},
        {1, 0.35f, 0.45f, 1, 0, {-0.399528f, -1.320909f, -0.174165f}},
        {2, 0.35f, 0.45f, 1, 0, {-0.463287f, -0.161803f, -0.881678f}},
        {3, 0.35f, 0.45f, 1, 0, {-0.463287f, -0.161803f, -0.881678f}},
        {0, 0.6f, 0.2f, 0, 1, {-0.100000f, 0.000000f, -1.500000f}},
        {1, 0.6f, 0.2f, 0, 1, {-0.386033f, -1.081958f, -1.024336f}},
        {2, 0.6f, 0.2f, 0, 1, {0.277972f, 2.097082f, 0.829007f}},
        {3, 0.6f, 0.2f, 0, 1, {-0.463287f, -0.161803f, -0.881678f}},
        {0, 1.5f, -0.5f, 0, 0, {1.500000f, -1.800000f, 0.500000f}},
        {1, 1.5f, -0.5f, 0, 0, {1.100000f, -2.000000f, 2.000000f}},
        {2, 1.5f, -0.5f, 0, 0, {1.500000f, -2.800000f, 0.350000f}},
        {3, 1.5f, -0.5f, 0, 0, {1.000000f, -3.000000f, 0.350000f}},
    };
    TestDetail d;
    const unsigned types[] = {GEOPRIMCIRCLE, GEOPRIMSPHERE, GEOPRIMTUBE, GEOPRIMTUBE};
    GEO_TransformPrim *prims[4];
    for (int i = 0; i < 4; i++) {
        prims[i] = make<GEO_TransformPrim>(d, types[i], 1, -2, 0.5f);
        prims[i]->setAxes(UT_Vector3(0.5f, 0.2f, 0), UT_Vector3(0, 2, 0.3f),
                          UT_Vector3(0.1f, 0, 1.5f));
    }
    for (int i = 2; i < 4; i++) {
        static_cast<GEO_PrimTube *>(prims[i])->setTaper(0.4f);
        static_cast<GEO_PrimTube *>(prims[i])->setClosed(i == 3);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape << " " << c.u << " " << c.v << " " << c.du
                                        << c.dv);
        UT_Vector4 p;
        EXPECT_EQ(prims[c.shape]->evaluate(p, c.u, c.v, c.du, c.dv), 0);
        expectNear(p, c.x[0], c.x[1], c.x[2], 2e-5f);
        EXPECT_EQ(p.w(), 1.0f);
    }
    UT_BoundingBox box;
    prims[2]->getBBox(&box);
    EXPECT_NEAR(box.xmin, 0.4f, 1e-5f);
    EXPECT_NEAR(box.ymin, -3.2f, 1e-5f);
    EXPECT_NEAR(box.zmin, -1.15f, 1e-5f);
    EXPECT_NEAR(box.xmax, 1.6f, 1e-5f);
    EXPECT_NEAR(box.ymax, -0.8f, 1e-5f);
    EXPECT_NEAR(box.zmax, 2.15f, 1e-5f);
    UT_Vector3 n = prims[0]->computeNormal();
    EXPECT_NEAR(n.x(), -0.03984064f, 1e-6f);
    EXPECT_NEAR(n.y(), 0.09960159f, 1e-6f);
    EXPECT_NEAR(n.z(), -0.66401062f, 1e-6f);
}
// The capture weight of a tube region: inside the side (tapered to rx, rz
// at the top), above it within the top half-ellipsoid, below it within the
// bottom one; wi on the axis falling to wo at the boundary, 0 on and
// beyond it, and 0 above the top when a top radius or the top height lies
// within 1e-5 of zero (the bounds included). Weights worked by hand from the region's formulas.
TEST(GEO_TransformPrimTest, TubeCaptureWeight)
{
    TestDetail d;
    auto *t = make<GEO_PrimTube>(d, GEOPRIMTUBE);
    float def[6] = {0, 0, 0, 0, 0, 0};
    d.addAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, def, GEO_PRIMITIVE_DICT);
    int off = d.primitiveAttribs().getOffset("tubeCapt", 24, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    struct Case {
        const char *what;
        float region[6]; // hb, ht, rx, rz, wi, wo
        float p[3];
        float weight;
    } cases[] = {
        {"axis", {0.5f, 0.5f, 1, 1, 1, 0.5f}, {0, 0, 0}, 1.0f},
        {"side, s 0.25", {0.5f, 0.5f, 1, 1, 1, 0.5f}, {0.5f, 0, 0}, 0.875f},
        {"side boundary", {0.5f, 0.5f, 1, 1, 1, 0.5f}, {1, 0, 0}, 0.0f},
        {"beyond the side", {0.5f, 0.5f, 1, 1, 1, 0.5f}, {2, 0, 0}, 0.0f},
        {"above, s 0.25", {0.5f, 0.5f, 1, 1, 1, 0.5f}, {0, 0.75f, 0}, 0.875f},
        {"below, s 0.75", {0.5f, 0.5f, 1, 1, 1, 0.5f}, {0.5f, -0.75f, 0.5f}, 0.625f},
        {"below, flat bottom", {0, 0.5f, 1, 1, 1, 0.5f}, {0, -0.75f, 0}, 0.0f},
        // At the top the side has narrowed to 0.5 in x and 0.25 in z:
        // (0.2 / 0.5)^2 + (0.1 / 0.25)^2 = 0.32.
        {"tapered side", {0.5f, 0.5f, 0.5f, 0.25f, 1, 0.5f}, {0.2f, 0.5f, 0.1f}, 0.84f},
        {"tapered top", {0.5f, 0.5f, 0.5f, 0.25f, 1, 0.5f}, {0.25f, 0.75f, 0.125f}, 0.625f},
        {"top radius at 1e-5", {0.5f, 0.5f, 1e-5f, 1, 1, 0.5f}, {0, 0.6f, 0}, 0.0f},
        {"top radius in z at -1e-5", {0.5f, 0.5f, 1, -1e-5f, 1, 0.5f}, {0, 0.6f, 0}, 0.0f},
        // Within 1e-5 below the bottom still counts as the side.
        {"flat bottom, just below", {0, 0.5f, 1, 1, 1, 0.5f}, {0.5f, -0.5f - 5e-6f, 0}, 0.875f},
        {"outer weight above inner", {0.5f, 0.5f, 1, 1, 0, 1}, {0.5f, 0, 0}, 0.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float *f = t->getData().floatAt(off);
        for (int i = 0; i < 6; i++)
            f[i] = c.region[i];
        EXPECT_NEAR(t->getCaptureWeight(UT_Vector3(c.p[0], c.p[1], c.p[2]), off), c.weight,
                    1e-6f);
    }
}

} // namespace
