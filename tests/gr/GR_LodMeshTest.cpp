// Level-of-detail meshes: the level chosen for a camera distance and what
// the wireframe and shaded drawing of a level sends, from a test cache.
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/cache/GU_LODCache.h"
#include "tests/gr/GR_DrawFixture.h"

#include <cmath>

namespace {

// A cache over levels the test fills.
class TestLodCache : public GU_LODCache {
public:
    int getLevelCount() const override { return int(levels.size()); }
    const GU_LODLevel *getLevel(int i) const override { return &levels[size_t(i)]; }
    std::vector<GU_LODLevel> levels;
};

class GR_LodMeshTest : public grtest::DrawTest {
protected:
    TestLodCache *addCache(std::vector<float> percentages)
    {
        TestLodCache *c = new TestLodCache;
        for (float t : percentages) {
            GU_LODLevel l;
            l.percentage = t;
            c->levels.push_back(l);
        }
        gdp.setLodCache(std::unique_ptr<GU_LODCache>(c));
        return c;
    }
    // The camera at (x, 0, 0): the model-view matrix moves the world by -x.
    void cameraAt(float x)
    {
        rec->haveMatrix = true;
        rec->matrix[12] = -x;
    }
    // Six points at (i, i * i, 0).
    void sixPoints()
    {
        for (int i = 0; i < 6; i++)
            gdp.appendPoint()->setPos(UT_Vector4(float(i), float(i * i), 0, 1));
    }
    GU_Detail gdp;
};

TEST_F(GR_LodMeshTest, TheLevelFollowsTheCameraDistance)
{
    struct Case {
        const char *name;
        float camera, radius, scale, lod;
        int fixed;
        int level;
        float lodOut;
    };
    // The centre is at x = 10; v = lod x scale x 100 / (distance - radius)^2.
    const Case cases[] = {
        {"v 30", 0, 0, 30, 1, 0, 2, std::sqrt(0.1f)},
        {"v 60", 0, 0, 60, 1, 0, 1, std::sqrt(0.5f)},
        {"v 200", 0, 0, 200, 1, 0, 0, 1},
        {"v 30 moved camera", 5, 0, 7.5f, 1, 0, 2, std::sqrt(0.1f)},
        {"v 30 radius", 0, 5, 7.5f, 1, 0, 2, std::sqrt(0.1f)},
        {"camera inside", 0, 12, 0.001f, 1, 0, 0, 1},
        {"fixed lod", 0, 0, 15, 2, 1, 2, 2},
        {"lod scales", 0, 0, 15, 2, 0, 2, 2 * std::sqrt(0.1f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLodCache *cache = addCache({100, 50, 10});
        cache->center = UT_Vector3(10, 0, 0);
        cache->radius = c.radius;
        cache->distanceScale = c.scale;
        cache->fixedLod = c.fixed;
        cameraAt(c.camera);
        float out = -1;
        EXPECT_EQ(GRselectLodLevel(&gdp, rec.get(), c.lod, out), c.level);
        EXPECT_EQ(cache->getCurrentLevel(), c.level);
        EXPECT_NEAR(out, c.lodOut, 1e-5f);
    }
    // No cache, or a cache without levels.
    gdp.setLodCache(nullptr);
    float out = -1;
    EXPECT_EQ(GRselectLodLevel(&gdp, rec.get(), 3, out), 0);
    EXPECT_EQ(out, 3);
    TestLodCache *empty = addCache({});
    empty->setCurrentLevel(0);
    EXPECT_EQ(GRselectLodLevel(&gdp, rec.get(), 3, out), 0);
    EXPECT_EQ(empty->getCurrentLevel(), -1);
}

TEST_F(GR_LodMeshTest, StripsWinOverTrianglesAndOutlineThemselves)
{
    sixPoints();
    TestLodCache *cache = addCache({100});
    GU_LODLevel &l = cache->levels[0];
    l.triangles.push_back({{0, 1, 2}, 0});
    l.strips.push_back({{0, 1, 2, 3, 4}});
    cache->setCurrentLevel(0);
    GU_DisplayAttribOffsets off;
    off.update(&gdp, 1);
    GR_DetailRender dr;
    dr.drawLodMeshWire(&gdp, rec.get(), 1, &off);
    // Down the even indices from 4, up the odd ones, then the inner edges.
    EXPECT_EQ(rec->calls,
              (std::vector<std::string>{"begin line", "V 4 16 0", "V 2 4 0", "V 0 0 0",
                                        "V 1 1 0", "V 3 9 0", "end line", "begin line",
                                        "V 1 1 0", "V 2 4 0", "V 3 9 0", "V 4 16 0",
                                        "end line"}));
    rec->calls.clear();
    dr.drawLodMeshShaded(&gdp, rec.get(), &dopt, 1, &off, 0);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"begin strip", "V 0 0 0", "V 1 1 0",
                                                    "V 2 4 0", "V 3 9 0", "V 4 16 0",
                                                    "end strip"}));
}

// The camera is the translation of the inverse model-view, not the negated
// translation of the matrix itself: a view turned 90 degrees about z from a
// camera at (4, 0, 0) has the translation row -E R = (0, -4, 0). The camera
// is 6 from the centre (10, 0, 0): v = 1 x 21.6 x 100 / 36 = 60, level 1,
// lodOut = sqrt(0.5). (Taking (0, 4, 0) for the camera would give D = 116,
// v = 18.6 and level 2.)
TEST_F(GR_LodMeshTest, TheCameraComesFromTheInverseMatrix)
{
    TestLodCache *cache = addCache({100, 50, 10});
    cache->center = UT_Vector3(10, 0, 0);
    cache->radius = 0;
    cache->distanceScale = 21.6f;
    cache->fixedLod = 0;
    rec->haveMatrix = true;
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, -4, 0, 1};
    for (int i = 0; i < 16; i++)
        rec->matrix[i] = m[i];
    float out = -1;
    EXPECT_EQ(GRselectLodLevel(&gdp, rec.get(), 1, out), 1);
    EXPECT_NEAR(out, std::sqrt(0.5f), 1e-5f);
}

// A strip of an even count outlines itself down the odd indices from n - 1
// and up the even ones (3, 1, then 0, 2), then the inner edges 1, 2, 3; with
// a point Cd colour-material is on around both line strips, once.
TEST_F(GR_LodMeshTest, AnEvenStripOutlinesTheOtherParity)
{
    sixPoints();
    gdp.addDiffuseAttribute(GEO_POINT_DICT);
    TestLodCache *cache = addCache({100});
    cache->levels[0].strips.push_back({{0, 1, 2, 3}});
    cache->setCurrentLevel(0);
    GU_DisplayAttribOffsets off;
    off.update(&gdp, 1);
    ASSERT_GE(off.pointCd, 0);
    GR_DetailRender dr;
    dr.drawLodMeshWire(&gdp, rec.get(), 1, &off);
    EXPECT_EQ(rec->matching("V "),
              (std::vector<std::string>{"V 3 9 0", "V 1 1 0", "V 0 0 0", "V 2 4 0", "V 1 1 0",
                                        "V 2 4 0", "V 3 9 0"}));
    EXPECT_EQ(rec->count("begin line"), 2);
    EXPECT_EQ(rec->count("colorMaterial 1"), 1);
    EXPECT_EQ(rec->count("colorMaterial 0"), 1);
    ASSERT_FALSE(rec->calls.empty());
    EXPECT_EQ(rec->calls.front(), "colorMaterial 1");
    EXPECT_EQ(rec->calls.back(), "colorMaterial 0");
}

TEST_F(GR_LodMeshTest, TrianglesTakeTheirPrimitiveColourAndBadIndicesAreSkipped)
{
    sixPoints();
    polygon(gdp, {0, 0, 1, 0, 1, 1}); // the source primitive (points 6-8)
    const int cd = gdp.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
    const int alpha = gdp.addAlphaAttribute(GEO_PRIMITIVE_DICT);
    float *c = gdp.primitive(0)->getData().floatAt(cd);
    c[0] = 0.25f;
    c[1] = 0.5f;
    c[2] = 0.75f;
    *gdp.primitive(0)->getData().floatAt(alpha) = 1.5f;
    TestLodCache *cache = addCache({100});
    GU_LODLevel &l = cache->levels[0];
    l.triangles.push_back({{0, 1, 2}, 0});
    l.triangles.push_back({{0, 1, 99}, 0});  // no such point
    l.triangles.push_back({{-1, 1, 2}, 0});  // nor this
    l.triangles.push_back({{3, 4, 5}, 7});   // no such primitive
    cache->setCurrentLevel(0);
    GU_DisplayAttribOffsets off;
    off.update(&gdp, 1);
    GR_DetailRender dr;
    dr.drawLodMeshWire(&gdp, rec.get(), 1, &off);
    EXPECT_EQ(rec->calls,
              (std::vector<std::string>{"colorMaterial 1", "pushColor",
                                        "setColor 0.25 0.5 0.75 1", "begin line", "V 0 0 0",
                                        "V 1 1 0", "V 2 4 0", "V 0 0 0", "end line",
                                        "colorMaterial 0", "popColor"}));
    // Shaded: reversed, through the shaded colour (opaque without shown
    // transparency).
    rec->calls.clear();
    dr.drawLodMeshShaded(&gdp, rec.get(), &dopt, 1, &off, 0);
    const std::vector<std::string> v = rec->matching("V ");
    EXPECT_EQ(v, (std::vector<std::string>{"V 2 4 0", "V 1 1 0", "V 0 0 0"}));
    EXPECT_EQ(rec->count("begin triangles"), 1);
    expectBalanced();
    // Without a current level nothing is drawn.
    rec->calls.clear();
    cache->setCurrentLevel(-1);
    dr.drawLodMeshWire(&gdp, rec.get(), 1, &off);
    dr.drawLodMeshShaded(&gdp, rec.get(), &dopt, 1, &off, 0);
    EXPECT_TRUE(rec->calls.empty());
}

} // namespace
