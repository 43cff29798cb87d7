#include "gu/cache/GU_TessCache.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_PrimMetaBall.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

void twoBalls(GU_Detail &d)
{
    for (float z : {0.0f, 4.0f}) {
        GU_MetaBallParms parms;
        parms.gdp = &d;
        parms.xform(3, 2) = z;
        GU_PrimMetaBall::build(parms, "blinn");
    }
}

} // namespace

TEST(GU_TessCacheTest, BuildsOnceForIdenticalUpdatesAndAgainOnChange)
{
    GU_Detail d;
    twoBalls(d);
    GU_CacheRequest req;
    req.lod = 2.0f;
    d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
    GU_TessCache *cache = d.getMetaCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_FLOAT_EQ(cache->lod(), 3.8f);
    EXPECT_EQ(cache->builds(), 1);
    EXPECT_TRUE(cache->isValid());
    unsigned polys = cache->detail().numPrimitives();
    EXPECT_GT(polys, 0u);
    d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
    EXPECT_EQ(cache->builds(), 1);
    EXPECT_EQ(cache->detail().numPrimitives(), polys);

    struct Step {
        const char *what;
        std::function<void(GU_Detail &, GU_CacheRequest &, int &, int &)> edit;
        int rebuilds;
    } steps[] = {
        {"colour appears", [](GU_Detail &, GU_CacheRequest &, int &, int &colour) { colour = 12; }, 1},
        {"colour goes", [](GU_Detail &, GU_CacheRequest &, int &, int &colour) { colour = -1; }, 0},
        {"lod changes", [](GU_Detail &, GU_CacheRequest &r, int &, int &) { r.lod = 1.0f; }, 1},
        {"centre point moves",
         [](GU_Detail &g, GU_CacheRequest &, int &, int &) {
             g.point(0)->setPos(UT_Vector4(0, 0.5f, 0, 1));
             g.notifyPoint(1, g.point(0));
         },
         1},
        // A point no metaball uses moves: no metaball's notice marks the
        // cache, so nothing is rebuilt.
        {"some other point moves",
         [](GU_Detail &g, GU_CacheRequest &, int &, int &) {
             GEO_Point *p = g.appendPoint();
             g.notifyPoint(1, p);
         },
         0},
        {"detail marked dirty", [](GU_Detail &g, GU_CacheRequest &, int &, int &) { g.markCachesDirty(1); }, 1},
    };
    int mode = GU_TessCache::MODE_SHADED, colour = -1;
    d.setCacheFlags(GU_FLAG_CACHES_ON);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        int before = cache->builds();
        s.edit(d, req, mode, colour);
        d.tesselate(req, mode, colour);
        EXPECT_EQ(cache->builds() - before, s.rebuilds);
    }
}

TEST(GU_TessCacheTest, WireModeScalesTheLevelOfDetail)
{
    GU_Detail d;
    twoBalls(d);
    GU_CacheRequest req;
    req.lod = 2.0f;
    d.tesselate(req, GU_TessCache::MODE_WIRE, -1);
    EXPECT_FLOAT_EQ(d.getMetaCache()->lod(), 60.0f);
    EXPECT_EQ(d.getMetaCache()->mode(), GU_TessCache::MODE_WIRE);
}

// Each build's "mcluster" groups are removed once the build is done: kept
// in the source detail, a new set piled up at every rebuild, every frame.
TEST(GU_TessCacheTest, RebuildsLeaveNoClusterGroupsBehind)
{
    GU_Detail d;
    twoBalls(d);
    d.primitiveGroups().newGroup("mine");
    GU_CacheRequest req;
    req.lod = 1.0f;
    d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
    unsigned polys = d.getMetaCache()->detail().numPrimitives();
    for (int i = 0; i < 1000; i++) {
        d.markMetaCacheDirty(1);
        d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
    }
    EXPECT_EQ(d.getMetaCache()->builds(), 1001);
    EXPECT_EQ(d.primitiveGroups().UT_LinkList::entries(), 1);
    EXPECT_NE(d.primitiveGroups().find("mine"), nullptr);
    EXPECT_EQ(d.primitiveGroups().maskWordCount(), 1);
    EXPECT_EQ(d.getMetaCache()->detail().numPrimitives(), polys);
    EXPECT_EQ(d.getMetaCache()->detail().numPoints() > 0, true);
}

TEST(GU_TessCacheTest, BuildersPlaceMetaPrimitives)
{
    GU_Detail d;
    GU_MetaSQuadParms sq;
    sq.gdp = &d;
    sq.weight = 3;
    sq.xyExponent = 0.5f;
    sq.zExponent = 2;
    sq.xform(3, 0) = 7;
    GU_PrimMetaSQuad *q = GU_PrimMetaSQuad::build(sq, "links");
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->getKernelName(), "links");
    EXPECT_FLOAT_EQ(q->getWeight(), 3);
    EXPECT_FLOAT_EQ(q->getXYExponent(), 0.5f);
    EXPECT_FLOAT_EQ(q->getZExponent(), 2);
    EXPECT_FLOAT_EQ(q->getVertex(0).getPt()->getPos().x(), 7);
    EXPECT_EQ(d.metaballCount(), 1);

    GU_MetaBallParms mb;
    mb.gdp = &d;
    mb.centre = d.point(0);
    mb.xform(0, 0) = 2;
    mb.xform(3, 0) = 100; // the translation is the centre point's
    GU_PrimMetaBall *b = GU_PrimMetaBall::build(mb, "e");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(d.numPoints(), 1u);
    EXPECT_EQ(b->getVertex(0).getPt(), d.point(0));
    EXPECT_FLOAT_EQ(b->getTransform()(0, 0), 2);
    EXPECT_STREQ(b->getKernelName(), "eased");
    EXPECT_FLOAT_EQ(b->getWeight(), 2);

    // No conversion (the metaball stays in place), no ray hit.
    GU_ConvertParms parms;
    EXPECT_EQ(b->convertNew(parms), nullptr);
    auto *used = static_cast<GB_PointGroup *>(d.pointGroups().newGroup("used", 0));
    EXPECT_EQ(b->convert(parms, used), nullptr);
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.numPoints(), 1u);
    EXPECT_EQ(used->entries(), 0);
    float t = -1;
    EXPECT_EQ(b->intersectRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 100, 0, &t, nullptr,
                              nullptr),
              0);
    EXPECT_EQ(t, -1);
    GU_MetaBallParms none;
    EXPECT_EQ(GU_PrimMetaBall::build(none, "wyvill"), nullptr);
}

TEST(GU_TessCacheTest, TakesModeAndColourFromTheRequest)
{
    GU_Detail d;
    twoBalls(d);
    GU_TessCache cache;
    GU_DisplayAttribOffsets withCd;
    withCd.pointCd = 12;
    GU_DisplayAttribOffsets withoutCd;
    struct Step {
        const char *what;
        float lod;
        int mode;
        const GU_DisplayAttribOffsets *offsets;
        float scaledLod;
        int colour;
        int builds;
    } steps[] = {
        {"wire", 2, GU_TessCache::MODE_WIRE, nullptr, 60, -1, 1},
        {"shaded", 2, GU_TessCache::MODE_SHADED, nullptr, 3.8f, -1, 2},
        {"the same again", 2, GU_TessCache::MODE_SHADED, nullptr, 3.8f, -1, 2},
        {"colour appears", 2, GU_TessCache::MODE_SHADED, &withCd, 3.8f, 12, 3},
        {"colour stays", 2, GU_TessCache::MODE_SHADED, &withCd, 3.8f, 12, 3},
        {"colour goes", 2, GU_TessCache::MODE_SHADED, &withoutCd, 3.8f, -1, 3},
        {"lod changes", 1, GU_TessCache::MODE_SHADED, nullptr, 1.9f, -1, 4},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        GU_DisplayCacheParms p;
        p.detail = &d;
        p.lod = s.lod;
        p.mode = s.mode;
        p.offsets = s.offsets;
        EXPECT_EQ(cache.update(p), 0);
        EXPECT_FLOAT_EQ(cache.lod(), s.scaledLod);
        EXPECT_EQ(cache.mode(), s.mode);
        EXPECT_EQ(cache.colourOffset(), s.colour);
        EXPECT_EQ(cache.builds(), s.builds);
        EXPECT_TRUE(cache.isValid());
    }
}

TEST(GU_TessCacheTest, DetailMakesItsCacheAndOwnsTheRequest)
{
    GU_Detail d;
    twoBalls(d);
    GU_DisplayCacheParms p;
    p.lod = 1.0f;
    p.mode = GU_TessCache::MODE_WIRE;
    EXPECT_EQ(d.getMetaCache(), nullptr);
    d.tesselate(p);
    EXPECT_EQ(p.detail, &d);
    GU_TessCache *cache = d.getMetaCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->mode(), GU_TessCache::MODE_WIRE);
    EXPECT_EQ(cache->builds(), 1);
    EXPECT_GT(cache->detail().numPrimitives(), 0u);
    d.tesselate(p);
    EXPECT_EQ(d.getMetaCache(), cache);
    EXPECT_EQ(cache->builds(), 1);
}

// A view that draws both the outline and the filled surface asks for both
// modes every frame: each mode keeps its own surface, built once.
TEST(GU_TessCacheTest, EachModeKeepsItsOwnSurface)
{
    GU_Detail d;
    twoBalls(d);
    GU_CacheRequest req;
    req.lod = 1.0f;
    for (int frame = 0; frame < 3; frame++)
        for (int mode : {GU_TessCache::MODE_SHADED, GU_TessCache::MODE_WIRE}) {
            d.tesselate(req, mode, -1);
            EXPECT_EQ(d.getMetaCache(), d.getMetaCache(mode));
        }
    GU_TessCache *shaded = d.getMetaCache(GU_TessCache::MODE_SHADED);
    GU_TessCache *wire = d.getMetaCache(GU_TessCache::MODE_WIRE);
    ASSERT_NE(shaded, wire);
    EXPECT_EQ(shaded->builds(), 1);
    EXPECT_EQ(wire->builds(), 1);
    EXPECT_EQ(shaded->mode(), GU_TessCache::MODE_SHADED);
    EXPECT_EQ(wire->mode(), GU_TessCache::MODE_WIRE);
    // A change of the balls reaches both.
    d.markMetaCacheDirty(1);
    EXPECT_FALSE(shaded->isValid());
    EXPECT_FALSE(wire->isValid());
}

// Thousands of metaballs drawn in a frame: the build is charged to the
// frame's time budget and the synth's memory budget. A build they stop
// keeps no polygons and is not made again while nothing changes (each draw
// would spend the budget anew); a frame whose time is already spent builds
// nothing; once the balls change in a frame with room, the surface is made
// whole.
TEST(GU_TessCacheTest, ABuildTheBudgetsStopKeepsNothingUntilTheSourceChanges)
{
    struct Case {
        const char *what;
        double seconds;      // the frame's time budget (0: none)
        int64_t extraBytes;  // memory above what is held (0: the default)
    };
    const Case cases[] = {
        {"the frame's seconds are spent", 5e-3, 0},
        {"the memory budget is passed", 0.0, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        // A row of overlapping balls: one cluster sampled layer by layer.
        for (int i = 0; i < 200; i++) {
            GU_MetaBallParms parms;
            parms.gdp = &d;
            parms.xform(3, 0) = 0.2f * float(i);
            GU_PrimMetaBall::build(parms, "blinn");
        }
        // The frame's budget reaches the build through the request's
        // interrupt.
        UT_FrameBudget frame;
        UT_Interrupt boss;
        boss.setBudget(&frame);
        const int64_t savedLimit = UT_MemoryBudget::getLimit();
        frame.setLimits(0, c.seconds);
        if (c.extraBytes)
            UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + c.extraBytes);
        GU_CacheRequest req;
        req.lod = 2.0f;
        req.interrupt = &boss;
        // The cache made beforehand, outside any frame, so that
        // the frame's few milliseconds go to the build alone.
        d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
        d.markMetaCacheDirty(1);

        frame.beginCook(1.0);
        d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
        GU_TessCache *cache = d.getMetaCache();
        ASSERT_NE(cache, nullptr);
        const int builds = cache->builds();
        EXPECT_TRUE(cache->stopped());
        EXPECT_EQ(cache->detail().numPrimitives(), 0u);
        // Drawn again unchanged: not built again.
        d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
        EXPECT_EQ(cache->builds(), builds);
        frame.endCook();

        // The balls change while the frame's time is spent: nothing is
        // built, the cache waits for a frame with room.
        if (c.seconds > 0) {
            d.markMetaCacheDirty(1);
            frame.beginCook(1.0);
            d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
            frame.endCook();
            EXPECT_EQ(cache->builds(), builds);
            EXPECT_FALSE(cache->isValid());
        }

        // A new frame with room, the memory given back: the whole surface.
        UT_MemoryBudget::setLimit(savedLimit);
        frame.setLimits(0, 0.0);
        d.markMetaCacheDirty(1);
        frame.beginCook(2.0);
        d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
        frame.endCook();
        EXPECT_EQ(cache->builds(), builds + 1);
        EXPECT_FALSE(cache->stopped());
        EXPECT_GT(cache->detail().numPrimitives(), 0u);
    }
}

// The wire form is contoured on trunc(lod x 30) planes across z: for a
// ball of radius 1 at the origin (bounding box -1..1 in z) the planes lie
// at -1 + (i + 1/2) x 2 / (n + 1), i = 0 .. n - 1, and every contour lies
// in one of them. Worked by hand from the contouring's spacing (the
// extent over n + 1, starting half a step above the minimum): 2.0 gives
// 60 planes, a step of 2/61; 0.5 gives 15, a step of 2/16.
TEST(GU_TessCacheTest, WireContoursLieOnTheScaledNumberOfPlanesAcrossZ)
{
    for (const auto &c : {std::make_pair(2.0f, 60), std::make_pair(0.5f, 15)}) {
        SCOPED_TRACE(testing::Message() << "lod " << c.first);
        GU_Detail d;
        GU_MetaBallParms parms;
        parms.gdp = &d;
        GU_PrimMetaBall::build(parms, "blinn");
        GU_CacheRequest req;
        req.lod = c.first;
        d.tesselate(req, GU_TessCache::MODE_WIRE, -1);
        GU_Detail &w = d.getMetaCache()->detail();
        ASSERT_GT(w.numPrimitives(), 0u);
        const double step = 2.0 / (c.second + 1);
        std::set<long> planes;
        for (unsigned p = 0; p < w.numPrimitives(); p++) {
            const GEO_Primitive *prim = w.primitive(p);
            ASSERT_GT(prim->getVertexCount(), 0);
            const double z0 = prim->getVertex(0).getPt()->getPos().z();
            const double i = (z0 + 1.0) / step - 0.5;
            EXPECT_NEAR(i, std::round(i), 1e-3) << "contour " << p << " at z " << z0;
            EXPECT_GE(std::lround(i), 0);
            EXPECT_LT(std::lround(i), c.second);
            planes.insert(std::lround(i));
            for (int v = 0; v < prim->getVertexCount(); v++)
                EXPECT_NEAR(prim->getVertex(v).getPt()->getPos().z(), z0, 1e-5);
        }
        // The planes near the middle all cut the surface.
        EXPECT_GT(planes.size(), 2u);
    }
}
