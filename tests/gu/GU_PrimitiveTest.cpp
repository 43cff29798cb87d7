#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 2 mesh over the unit square at z = 0 (it keeps the default clip).
GEO_Primitive *unitMesh(GU_Detail &d)
{
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(2, 2);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), 0, 1));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    return m;
}

} // namespace

TEST(GU_PrimitiveTest, DefaultClipKeepsOrRemovesWholeByBoxCorners)
{
    struct Case {
        const char *what;
        UT_Vector3 n;
        float d;
        int normalize;
        bool kept;
        UT_Vector3 nAfter;
    } cases[] = {
        {"plane through a corner keeps", {1, 0, 0}, 0.0f, 0, true, {1, 0, 0}},
        {"plane cutting the box removes", {1, 0, 0}, -0.5f, 0, false, {1, 0, 0}},
        {"all above keeps", {0, 1, 0}, 0.25f, 0, true, {0, 1, 0}},
        {"zero normal, negative distance removes", {0, 0, 0}, -1.0f, 1, false, {0, 0, 0}},
        {"zero normal, zero distance keeps", {0, 0, 0}, 0.0f, 1, true, {0, 0, 0}},
        {"normalised in place before the test", {-2, 0, 0}, 1.5f, 1, true, {-1, 0, 0}},
        {"not normalised without the flag", {-2, 0, 0}, 1.5f, 0, false, {-2, 0, 0}},
        {"unit normal left as it is", {0, 0, 1}, 0.0f, 1, true, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Primitive *m = unitMesh(d);
        UT_Vector3 n = c.n;
        GUprimitive(m)->clip(n, c.d, c.normalize, m, nullptr);
        EXPECT_EQ(d.numPrimitives(), c.kept ? 1u : 0u);
        // The points only the mesh used go with it.
        EXPECT_EQ(d.numPoints(), c.kept ? 4u : 0u);
        EXPECT_EQ(n, c.nAfter);
    }
}

TEST(GU_PrimitiveTest, DefaultClipQueuesIntoTheDeleteGroup)
{
    GU_Detail d;
    GEO_Primitive *m = unitMesh(d);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("gone", 0);
    UT_Vector3 n(1, 0, 0);
    GUprimitive(m)->clip(n, -0.5f, 0, m, g);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_TRUE(g->contains(m));
}

TEST(GU_PrimitiveTest, DefaultQueriesAnswerWithoutTrees)
{
    EXPECT_EQ(GUprimitive(nullptr), nullptr);
    GU_Detail d;
    GU_Primitive *a = GUprimitive(unitMesh(d));
    EXPECT_EQ(a->getPrimitive(), d.primitive(0));
    GU_Primitive *b = GUprimitive(unitMesh(d));
    float dist = 7;
    EXPECT_EQ(a->minimumDistance(a, 1.0f, &dist), 1);
    EXPECT_EQ(dist, 0.0f);
    dist = 7;
    float u = 5, v = 6;
    EXPECT_EQ(a->minimumDistance(b, 1.0f, &dist, &u, &v), 0);
    EXPECT_EQ(a->minimumDistanceToPoint(UT_Vector3(0, 0, 5), 1.0f, &dist, &u, &v), 0);
    EXPECT_EQ(dist, 7.0f);
    EXPECT_EQ(u, 5.0f);
    EXPECT_EQ(v, 6.0f);
    std::vector<UT_Vector4> h1, h2;
    EXPECT_EQ(a->intersect(*b, h1, h2, 0.01f), -1);
    GU_CacheRequest req;
    EXPECT_EQ(a->buildDisplayCache(req), 0);
    EXPECT_EQ(a->getDisplayCache(), nullptr);
    EXPECT_EQ(a->getRayCache(), nullptr);
}
