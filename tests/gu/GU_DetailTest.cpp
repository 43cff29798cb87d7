#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_RayIntersect.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A selection that records the detail it was cloned for.
class TestSelection : public GU_Selection {
public:
    explicit TestSelection(GU_Detail *d) : owner(d) {}
    std::unique_ptr<GU_Selection> clone(GU_Detail &d) const override
    {
        return std::unique_ptr<GU_Selection>(new TestSelection(&d));
    }
    GU_Detail *owner;
};

} // namespace

TEST(GU_DetailTest, FactoryMakesUtilityClassesAndNullForTheRest)
{
    GU_Detail d;
    struct Case {
        unsigned type;
        bool made;
    } cases[] = {
        {GEOPRIMPOLY, true},       {GEOPRIMBEZCURVE, true},  {GEOPRIMMESH, true},
        {GEOPRIMCIRCLE, true},     {GEOPRIMSPHERE, true},    {GEOPRIMTUBE, true},
        {GEOPRIMPART, true},       {GEOPRIMMETABALL, true},  {GEOPRIMMETASQUAD, true},
        {GEOPRIMTRIFAN, true},     {GEOPRIMTRISTRIP, true},  {GEOPRIMMETALINE, false},
        {GEOPRIMMETABEZ, false},   {GEOPRIMMETATRI, false},  {0x8, false},
        {0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        unsigned before = d.numPrimitives();
        GEO_Primitive *p = d.appendPrimitive(c.type);
        ASSERT_EQ(p != nullptr, c.made);
        EXPECT_EQ(d.numPrimitives(), before + (c.made ? 1u : 0u));
        if (!p)
            continue;
        EXPECT_EQ(p->getTypeId(), c.type);
        GU_Primitive *g = p->castToGUPrimitive();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getPrimitive(), p);
    }
    EXPECT_TRUE(dynamic_cast<GU_PrimPoly *>(d.primitive(0)));
}

TEST(GU_DetailTest, MetaballCountFollowsCreationAndDeletion)
{
    GU_Detail d;
    EXPECT_EQ(d.metaballCount(), 0);
    d.appendPrimitive(GEOPRIMMETALINE);
    d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_EQ(d.metaballCount(), 0);
    GEO_Primitive *ball = d.appendPrimitive(GEOPRIMMETABALL);
    d.appendPrimitive(GEOPRIMMETASQUAD);
    EXPECT_EQ(d.metaballCount(), 2);
    d.deletePrimitive(ball, 0);
    EXPECT_EQ(d.metaballCount(), 1);
    d.clear();
    EXPECT_EQ(d.metaballCount(), 0);
}

TEST(GU_DetailTest, MetaballCountSurvivesReadingAFile)
{
    GU_Detail src;
    src.appendPrimitive(GEOPRIMMETABALL)->castToGUPrimitive();
    src.appendPrimitive(GEOPRIMMETABALL);
    GU_Detail d;
    d.appendPrimitive(GEOPRIMMETASQUAD);
    // A copy goes through the factory.
    d.copy(src, 0);
    EXPECT_EQ(d.metaballCount(), 2);
    // A failed read leaves the count matching the contents.
    std::istringstream junk("not geometry");
    EXPECT_LT(d.load(junk), 0);
    EXPECT_EQ(d.metaballCount(), 2);
}

TEST(GU_DetailTest, StashedPrimitivesAreReusedLastFirstWithDirtyCaches)
{
    GU_Detail d;
    auto *a = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 3, 0, 1));
    auto *b = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 4, 0, 1));
    d.appendPrimitive(GEOPRIMSPHERE);
    GU_CacheRequest req;
    a->buildDisplayCache(req);
    b->buildDisplayCache(req);
    ASSERT_NE(b->getDisplayCache(), nullptr);
    EXPECT_EQ(req.primitive, b);
    EXPECT_TRUE(d.cacheFlags() & GU_FLAG_HAS_CACHES);

    d.setKeepElements(1);
    d.stashAll();
    EXPECT_EQ(d.numPrimitives(), 0u);
    // The stash takes the list from its end, so the first polygon is the
    // most recently stashed one.
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY), a);
    EXPECT_EQ(a->getDisplayCache(), nullptr);
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY), b);
    EXPECT_EQ(b->getDisplayCache(), nullptr);
    GEO_Primitive *fresh = d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
}

TEST(GU_DetailTest, CacheSerialCountsEveryNotice)
{
    GU_Detail d;
    EXPECT_EQ(d.cacheSerial(), -1);
    EXPECT_EQ(d.cacheFlags(), unsigned(GU_FLAG_CACHES_ON));
    EXPECT_EQ(d.displayFlag(), 1);
    d.markCachesDirty(3);
    EXPECT_EQ(d.cacheSerial(), 0);
    d.setCacheFlags(0);
    d.markCachesDirty(3);
    EXPECT_EQ(d.cacheSerial(), 1);
    d.notifyPoint(1, nullptr);
    d.notifyPointGroup(1, nullptr);
    d.markMetaCacheDirty(1);
    d.markMetaCacheDirty(1, UT_Vector3(1, 0, 0));
    d.freeCaches();
    EXPECT_EQ(d.cacheSerial(), 6);
    d.clear();
    EXPECT_EQ(d.cacheSerial(), 7);
    d.setKeepElements(1);
    d.clear();
    EXPECT_EQ(d.cacheSerial(), 9);
}

TEST(GU_DetailTest, NoticesReachPrimitivesOnlyWhileCachesAreOn)
{
    GU_Detail d;
    auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 3, 0, 1));
    GU_CacheRequest req;
    p->buildDisplayCache(req);
    ASSERT_NE(p->getDisplayCache(), nullptr);
    d.setCacheFlags(d.cacheFlags() & ~unsigned(GU_FLAG_CACHES_ON));
    d.markCachesDirty(1);
    EXPECT_NE(p->getDisplayCache(), nullptr);
    d.setCacheFlags(d.cacheFlags() | GU_FLAG_CACHES_ON);
    d.markCachesDirty(2);
    EXPECT_NE(p->getDisplayCache(), nullptr);
    d.notifyPoint(1, p->getVertex(0).getPt());
    EXPECT_EQ(p->getDisplayCache(), nullptr);
    p->buildDisplayCache(req);
    d.freeCaches();
    EXPECT_EQ(d.cacheFlags() & GU_FLAG_HAS_CACHES, 0u);
    EXPECT_EQ(p->getDisplayCache(), nullptr);
}

TEST(GU_DetailTest, MetaCacheIsMadeOnRequestAndDirtiedByMetaballNotices)
{
    GU_Detail d;
    d.markMetaCacheDirty(3); // no cache yet: nothing to mark
    EXPECT_EQ(d.getMetaCache(), nullptr);
    GU_CacheRequest req;
    d.buildMetaCache(req);
    ASSERT_NE(d.getMetaCache(), nullptr);
    EXPECT_EQ(req.detail, &d);
    EXPECT_TRUE(d.getMetaCache()->isValid());
    GEO_Primitive *ball = d.appendPrimitive(GEOPRIMMETABALL);
    ball->castToGUPrimitive()->notify(1);
    EXPECT_FALSE(d.getMetaCache()->isValid());
    d.buildMetaCache(req);
    EXPECT_TRUE(d.getMetaCache()->isValid());
    d.markCachesDirty(3);
    EXPECT_FALSE(d.getMetaCache()->isValid());
    // Clearing with kept elements keeps the cache, dirty; a plain clear
    // deletes it.
    d.buildMetaCache(req);
    d.setKeepElements(1);
    d.clear();
    ASSERT_NE(d.getMetaCache(), nullptr);
    EXPECT_FALSE(d.getMetaCache()->isValid());
    d.setKeepElements(0);
    d.setViewerData(&d);
    d.clear();
    EXPECT_EQ(d.getMetaCache(), nullptr);
    EXPECT_EQ(d.viewerData(), nullptr);
}

TEST(GU_DetailTest, CopyTakesTheSelectionOnlyWhenAsked)
{
    GU_Detail src, d;
    GU_PrimPoly::build(&src, 4, 0, 1);
    src.setSelection(std::unique_ptr<GU_Selection>(new TestSelection(&src)));
    auto *mine = new TestSelection(&d);
    d.setSelection(std::unique_ptr<GU_Selection>(mine));
    d.copy(src, 0);
    EXPECT_EQ(d.selection(), mine);
    EXPECT_EQ(d.numPoints(), 4u);
    d.copy(src, 1);
    ASSERT_NE(d.selection(), nullptr);
    EXPECT_NE(d.selection(), mine);
    EXPECT_EQ(static_cast<TestSelection *>(d.selection())->owner, &d);
    d.clear();
    EXPECT_EQ(d.selection(), nullptr);
    EXPECT_EQ(d.selectionGroup(), nullptr);
}
