#include "GeoTestDetail.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <typename T>
T *makeTri(TestDetail &d, unsigned type, std::vector<int> pts)
{
    auto *t = static_cast<T *>(d.appendPrimitive(type));
    for (int i : pts)
        t->appendVertex(d.point(unsigned(i)));
    return t;
}

std::vector<int> order(const GEO_Tri *t)
{
    std::vector<int> out;
    for (int k = 0; k < t->getVertexCount(); k++)
        out.push_back(t->getVertex(unsigned(k)).getPt()->getNum());
    return out;
}

void fourPoints(TestDetail &d)
{
    d.addPoint(0, 0, 0);
    d.addPoint(1, 0, 0);
    d.addPoint(0, 1, 0);
    d.addPoint(1, 1, 0);
    d.addPoint(2, 1, 0);
}

TEST(GEO_TriTest, RecordsLoad)
{
    for (const char *f : {"tri.kvg", "tri.bgeo"}) {
        SCOPED_TRACE(f);
        TestDetail d;
        ASSERT_EQ(d.load((kvtest::sourceDir() + "/tests/geo/data/" + f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        auto *fan = static_cast<GEO_Tri *>(d.primitive(0));
        auto *strip = static_cast<GEO_Tri *>(d.primitive(1));
        EXPECT_EQ(fan->getTypeId(), unsigned(GEOPRIMTRIFAN));
        EXPECT_EQ(order(fan), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(order(strip), (std::vector<int>{0, 1, 2, 3}));
        int vq = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        EXPECT_FLOAT_EQ(*strip->getVertex(3).getData().floatAt(vq), 3.0f);
        EXPECT_TRUE(d.primitive(2)->isDegenerate());
    }
}

TEST(GEO_TriTest, FanAndStripNormalsDiffer)
{
    TestDetail d;
    fourPoints(d);
    EXPECT_EQ(makeTri<GEO_PrimTriFan>(d, GEOPRIMTRIFAN, {0, 1, 2})->computeNormal(),
              UT_Vector3(0, 0, -1));
    EXPECT_EQ(makeTri<GEO_PrimTriStrip>(d, GEOPRIMTRISTRIP, {0, 1, 2})->computeNormal(),
              UT_Vector3(0, 0, 1));
    EXPECT_EQ(makeTri<GEO_PrimTriStrip>(d, GEOPRIMTRISTRIP, {0, 1, 2, 3})->computeNormal(),
              UT_Vector3(0, 0, 1));
    auto *two = makeTri<GEO_PrimTriFan>(d, GEOPRIMTRIFAN, {0, 1});
    EXPECT_TRUE(two->isDegenerate());
    EXPECT_EQ(two->computeNormal(), UT_Vector3(0, 0, 0));
    EXPECT_EQ(two->testPointDeletion(d.point(1)), 2);
    EXPECT_EQ(two->testPointDeletion(d.point(3)), 0);
}

// Triangles of unequal size, not in one plane: each triangle's normal is
// made unit length before they are added. Reference: the fan's and the
// strip's Newell sums transcribed in numpy (float32), agreeing with unit
// cross products to 1e-7.
TEST(GEO_TriTest, NormalsAddUnitTriangleNormals)
{
    TestDetail d;
    const float at[5][3] = {{0, 0, 0}, {2, 0, 0.5f}, {2, 1, 1}, {0, 2, 0}, {-1, 1, -1}};
    for (const auto &p : at)
        d.addPoint(p[0], p[1], p[2]);
    struct Case {
        unsigned type;
        UT_Vector3 want;
    } cases[] = {
        {GEOPRIMTRIFAN, UT_Vector3(0.4793983f, 0.15243769f, -0.864257f)},
        {GEOPRIMTRISTRIP, UT_Vector3(-0.19400296f, -0.3295015f, 0.9240084f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        UT_Vector3 n = makeTri<GEO_Tri>(d, c.type, {0, 1, 2, 3, 4})->computeNormal();
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(n[i], c.want[i], 1e-6) << i;
    }
}

// The centre is the sums of the coordinates divided by the count, as a
// polygon's is (a product with the reciprocal of 3 rounds 7 / 3 to the
// next float up). Reference: numpy float32 sums divided by 3.
TEST(GEO_TriTest, CentreDividesTheSums)
{
    TestDetail d;
    d.addPoint(1, 5, 0);
    d.addPoint(2, 5, 0);
    d.addPoint(4, 1, 0);
    for (unsigned type : {unsigned(GEOPRIMTRIFAN), unsigned(GEOPRIMTRISTRIP)}) {
        SCOPED_TRACE(type);
        UT_Vector3 c = makeTri<GEO_Tri>(d, type, {0, 1, 2})->baryCenter();
        EXPECT_EQ(c.x(), 2.3333333f);
        EXPECT_EQ(c.y(), 3.6666667f);
        EXPECT_EQ(c.z(), 0.0f);
    }
}

// Opening several vertices grows the array once: to the capacity + n + 4
// before the end, to the new end + 4 past it (as a face's list does).
TEST(GEO_TriTest, InsertingVerticesGrowsTheArrayOnce)
{
    struct Fan : GEO_PrimTriFan {
        using GEO_PrimTriFan::GEO_PrimTriFan;
        unsigned capacity() const { return myVertices.capacity(); }
    };
    struct Case {
        const char *what;
        unsigned at, n, count, capacity;
    } cases[] = {
        // Three appends leave room for 5 (the first append makes 0 + 5).
        {"inside", 1, 10, 13, 5 + 10 + 4},
        {"at the end", 3, 10, 13, 13 + 4},
        {"past the end", 20, 3, 23, 23 + 4},
        {"fits", 1, 2, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        fourPoints(d);
        Fan fan(&d);
        for (unsigned i = 0; i < 3; i++)
            fan.appendVertex(d.point(i));
        ASSERT_EQ(fan.capacity(), 5u);
        EXPECT_EQ(fan.insertVertices(c.at, c.n, 0), c.at);
        EXPECT_EQ(fan.getVertexCount(), int(c.count));
        EXPECT_EQ(fan.capacity(), c.capacity);
        // The vertices before the opening keep their points; the opened
        // ones and the fillers have none.
        EXPECT_EQ(fan.getVertex(0).getPt(), d.point(0));
        EXPECT_EQ(fan.getVertex(c.at).getPt(), nullptr);
    }
}

TEST(GEO_TriTest, ReverseAndFlip)
{
    TestDetail d;
    fourPoints(d);
    auto *fan = makeTri<GEO_PrimTriFan>(d, GEOPRIMTRIFAN, {0, 1, 2, 3, 4});
    fan->reverse();
    EXPECT_EQ(order(fan), (std::vector<int>{0, 4, 3, 2, 1}));
    auto *fan3 = makeTri<GEO_PrimTriFan>(d, GEOPRIMTRIFAN, {0, 1, 2});
    fan3->reverse();
    EXPECT_EQ(order(fan3), (std::vector<int>{0, 2, 1}));
    // Fans and strips too short to swap anything stay as they are, the
    // empty ones that a record of count 0 loads included.
    for (unsigned type : {unsigned(GEOPRIMTRIFAN), unsigned(GEOPRIMTRISTRIP)})
        for (const std::vector<int> &pts : {std::vector<int>{}, std::vector<int>{2}}) {
            SCOPED_TRACE(pts.size());
            auto *t = makeTri<GEO_Tri>(d, type, pts);
            t->reverse();
            EXPECT_EQ(order(t), pts);
        }

    float def = 0;
    d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    int vq = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
    auto *s = makeTri<GEO_PrimTriStrip>(d, GEOPRIMTRISTRIP, {0, 1, 2, 3});
    for (unsigned k = 0; k < 4; k++)
        *s->getVertex(k).getData().floatAt(vq) = float(k + 1);
    UT_Vector3 before = s->computeNormal();
    s->flipFacing();
    EXPECT_EQ(order(s), (std::vector<int>{3, 3, 2, 1, 0}));
    EXPECT_FLOAT_EQ(*s->getVertex(0).getData().floatAt(vq), 4.0f);
    EXPECT_FLOAT_EQ(*s->getVertex(4).getData().floatAt(vq), 1.0f);
    UT_Vector3 flipped = s->computeNormal();
    EXPECT_NEAR(flipped.z(), -before.z(), 1e-6);
    s->flipFacing();
    EXPECT_EQ(order(s), (std::vector<int>{3, 2, 1, 0}));
}

TEST(GEO_TriTest, PointDeletionAndCopies)
{
    TestDetail d;
    fourPoints(d);
    auto *s = makeTri<GEO_PrimTriStrip>(d, GEOPRIMTRISTRIP, {0, 1, 0, 2});
    EXPECT_EQ(s->deletePointRefs(d.point(0), 0), 0);
    EXPECT_EQ(order(s), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(s->deletePointRefs(d.point(4), 1), -1);
    auto *c = static_cast<GEO_Tri *>(makeTri<GEO_PrimTriFan>(d, GEOPRIMTRIFAN, {1, 2, 1})->copy(1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(order(c), (std::vector<int>{5, 6, 5}));
    GB_PointGroup *g = d.pointGroups().newGroup("all");
    for (unsigned i = 0; i < d.numPoints(); i++)
        g->add(d.point(i));
    EXPECT_EQ(s->deletePointGroupRefs(*g), -2);
    EXPECT_EQ(s->getVertexCount(), 0);
}

} // namespace
